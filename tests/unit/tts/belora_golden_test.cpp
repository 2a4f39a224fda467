/*
 * Compares the full text-to-MBROLA output with recorded golden strings, using the shipped data
 * files, and checks that every phoneme pair sent exists in the loaded diphone set. The fixture
 * loads all five files, sets rate and pitch to 1.0 and resets duration state. Each case resets
 * that state again, so every text starts from the same state. Lines joins the output on "|" so one
 * text can be compared as a single string.
 */
#include <gtest/gtest.h>

#include <string>

#include "tts/belora_durations.h"
#include "tts/belora_lts.h"
#include "tts/belora_normalize.h"
#include "tts/belora_prosody.h"
#include "tts/tts.h"

// Text in, MBROLA lines out, with the shipped data files. The lines of one
// text are joined with "|"; an empty line is an empty field.
namespace zentril {
namespace {

const std::string kData = ZENTRIL_SOURCE_DIR "/data/belora/";

class GoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LtsLoadRules(kData + "portug.nrl"));
    ASSERT_TRUE(LtsLoadExceptions(kData + "portug.exc"));
    ASSERT_TRUE(NormLoadAbbreviations(kData + "portug.abr"));
    ASSERT_TRUE(ProsLoad(kData + "portug.pro"));
    ASSERT_TRUE(DurLoadDiphones(kData + "portug.dfn"));
    TtsSetRatePitch(1.0, 1.0);
    DurResetState();
  }
  // Restores rate and pitch, which RateAndPitchScaleEveryLine changes, so later tests see the
  // default.
  void TearDown() override { TtsSetRatePitch(1.0, 1.0); }

  // Each newline becomes "|" and the last character is dropped, which removes the output's final
  // newline: "a\nb\n" gives "a|b|" and then "a|b".
  static std::string Lines(std::string_view text) {
    std::string out = TtsMbrolaText(text);
    for (char& c : out)
      if (c == '\n') c = '|';
    if (!out.empty()) out.pop_back();
    return out;
  }
};

struct Golden {
  const char* text;
  const char* lines;
};

// Numbers, ordinals, money, abbreviations and symbols; stressed syllables
// longer and higher; statement falls, question rises on its last word;
// final r linked before a vowel.
TEST_F(GoldenTest, SentencesToMbrolaLines) {
  // Each phoneme line holds its name, its length in milliseconds and optional pairs of position
  // percent and hertz. Lines starting with ";" mark a word or a punctuation mark, and "_" is
  // silence.
  const Golden cases[] = {
        {"Tenho 21 anos.",
         ";|_ 120||;Tenho|t 70 50 190|e 123 80 225|nh 116|w 87 50 195||;vinte|v 70 50 187|in 137 80 207|"
         "t 101|y 87 50 191||;e|y 60 50 190||;um|un 95 50 190||;anos|a 137 80 174|n 94|w 87 50 153|"
         "s2 116||;.|_ 380|;|_ 120||_ 120"},
        {"O 2\xBA lugar.",
         ";|_ 120||;O|w 60 50 198||;segundo|s 95 50 190|e 85|g 65 50 188|un 137 80 209|d 87|w 87 50 193||"
         ";lugar|l 60 50 206|u 80|g 65 50 204|a 137 80 175|r2 87 50 155||;.|_ 380|;|_ 120||_ 120"},
        {"Custa R$ 10,50.",
         ";|_ 120||;Custa|k 75 50 190|u 116 80 225|s2 116|t 101|a 137 50 194||;dez|d 60 50 185|"
         "ee 137 30 206 90 192|s2 116||;reais|rr 85 50 182|e 85 50 181|a 137 80 201|y 87|z 116 50 186||;e|"
         "y 60 50 185||;cinquenta|s 85 50 177|in 85|k 67|w 54 50 174|en 145 80 194|t 101|a 137 50 180||"
         ";centavos|s 95 50 192|en 100|t 70 50 192|a 137 80 165|v 101|w 87 50 147|s2 116||;.|_ 380|;|"
         "_ 120||_ 120"},
        {"A Dra. Ana chegou.",
         ";|_ 120||;A|a 95 50 198||;doutora|d 60 50 189|o 85|w 60|t 70 50 187|o 123 80 208|r 50|"
         "a 137 50 193||;Ana|a 137 80 205|n 94|a 137 50 189||;chegou|x 95 50 201|e 85|g 65 50 199|"
         "o 123 80 171|w 87 50 151||;.|_ 380|;|_ 120||_ 120"},
        {"CPF 5%",
         ";|_ 120||;s\xEA|s 95 50 190|e 85||;p\xEA|p 80 50 189|e 85||;\xE9" "fe|ee 137 80 209|f 123|"
         "y 87 50 192||;cinco|s 95 50 184|in 137 80 204|k 108|w 87 50 188||;por|p 80 50 187|o 85|r2 60||"
         ";cento|s 95 50 177|en 145 80 197|t 101|w 87 50 181||_ 120"},
        {"Voc\xEA vem?",
         ";|_ 120||;Voc\xEA|v 70 50 190|o 85|s 95 50 189|e 123 30 210 90 196||;vem|v 70 50 179|"
         "en 145 30 258 90 221||;?|_ 380|;|_ 120||_ 120"},
        {"Ele vem.",
         ";|_ 120||;Ele|e 123 80 212|l 87|y 87 50 196||;vem|v 70 50 209|en 145 30 179 90 160||;.|_ 380|;|"
         "_ 120||_ 120"},
        {"Ver agora, ver casa.",
         ";|_ 120||;Ver|v 70 50 190|e 123 80 225|r 50 50 196||;agora|a 95 50 188|g 65 50 187|"
         "oo 137 80 186|r 50|a 137 50 235||;,|_ 220|;ver|v 70 50 181|e 123 80 201|r2 87 50 187||;casa|"
         "k 75 50 199|a 137 80 170|z 116|a 137 50 150||;.|_ 380|;|_ 120||_ 120"},
  };
  for (const Golden& g : cases) {
    DurResetState();
    EXPECT_EQ(Lines(g.text), g.lines) << g.text;
  }
}

TEST_F(GoldenTest, RateAndPitchScaleEveryLine) {
  // Speed 3 and pitch 11 of the front end: 0.6 and 2.0.
  TtsSetRatePitch(0.8 - 3 / 15.0, (11 + 11) / 11.0);
  // Durations scale with the rate and are cut down to whole numbers: at 0.6, "_ 120" becomes 72,
  // "_ 380" becomes 228 and "e 123" becomes 73.
  EXPECT_EQ(Lines("Ele vem."),
            ";|_ 72||;Ele|e 73 80 426|l 52|y 52 50 396||;vem|v 42 50 422|en 87 30 362 90 323||;.|_ 228|;|_ 72||_ 72");
}

TEST_F(GoldenTest, EveryDiphoneSentIsInTheVoice) {
  // Non-words and repeated letters reach letter sequences that ordinary sentences rarely produce.
  const char* const texts[] = {
      "Hoje \xE9 dia 12 de outubro de 2026, e o tempo est\xE1 bom!",
      "Rua Cear\xE1, 1500 - apto. 32; tel.: (11) 5555-1234.",
      "Os p\xE3" "es, as m\xE3" "es e os c\xE3" "es correram r\xE1pido at\xE9 l\xE1?",
      "xyz qwrtp hmm... aaa eee ooo uuu iii llll rr nhnh lhlh",
      "Quem \xE9 que sabe? Ningu\xE9m! Talvez amanh\xE3.",
  };
  for (const char* text : texts) {
    DurResetState();
    // The first phoneme is checked against silence, "_", which is what precedes speech.
    std::string previous = "_";
    std::string all = TtsMbrolaText(text);
    size_t start = 0;
    while (start < all.size()) {
      size_t nl = all.find('\n', start);
      std::string line = all.substr(start, nl - start);
      start = nl + 1;
      // Empty lines and ";" marker lines carry no phoneme, so they are passed over and previous
      // stays at the last real phoneme.
      if (line.empty() || line[0] == ';') continue;
      // The phoneme is the first space-separated field; a line without a space is taken whole.
      std::string phoneme = line.substr(0, line.find(' '));
      EXPECT_TRUE(DurHasDiphone(previous, phoneme)) << previous << "-" << phoneme << " in " << text;
      previous = phoneme;
    }
  }
}

}  // namespace
}  // namespace zentril
