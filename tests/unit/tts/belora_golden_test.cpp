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
  void TearDown() override { TtsSetRatePitch(1.0, 1.0); }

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
  const Golden cases[] = {
        {"Tenho 21 anos.",
         ";|_ 120||;Tenho|t 70 50 200|e 123 80 224|nh 116|w 87 50 200||;vinte|v 70 50 200|"
         "in 137 80 212|t 101|y 87 50 200||;e|y 60 50 200||;um|un 95 50 200||;anos|a 137 80 212|"
         "n 94|w 87|s2 116 50 160||;.|_ 380|;|_ 120||_ 120"},
        {"O 2\xBA lugar.",
         ";|_ 120||;O|w 60 50 200||;segundo|s 95 50 200|e 85|g 65|un 137 80 212|d 87|w 87 50 200||"
         ";lugar|l 60 50 200|u 80|g 65|a 137 80 212|r2 87 50 160||;.|_ 380|;|_ 120||_ 120"},
        {"Custa R$ 10,50.",
         ";|_ 120||;Custa|k 75 50 200|u 116 80 224|s2 116|t 101|a 137 50 200||;dez|d 60 50 200|"
         "ee 137 80 212|s2 116 50 200||;reais|rr 85 50 200|e 123 80 212|a 137|y 87|z 116 50 200||;e|"
         "y 60 50 200||;cinquenta|s 85 50 200|in 85|k 67|w 54|en 145 80 212|t 101|a 137 50 200||;centavos|"
         "s 95 50 200|en 100|t 70|a 137 80 212|v 101|w 87|s2 116 50 160||;.|_ 380|;|_ 120||_ 120"},
        {"A Dra. Ana chegou.",
         ";|_ 120||;A|a 95 50 200||;doutora|d 60 50 200|o 85|w 60|t 70|o 123 80 212|r 50|"
         "a 137 50 200||;Ana|a 137 80 212|n 94|a 137 50 200||;chegou|x 95 50 200|e 85|g 65|"
         "o 123 80 212|w 87 50 160||;.|_ 380|;|_ 120||_ 120"},
        {"CPF 5%",
         ";|_ 120||;s\xEA|s 95 50 200|e 85||;p\xEA|p 80 50 200|e 85||;\xE9" "fe|ee 137 80 212|f 123|y 87 50 200|"
         "|;cinco|s 95 50 200|in 137 80 212|k 108|w 87 50 200||;por|p 80 50 200|o 85|r2 60||;cento|"
         "s 95 50 200|en 145 80 212|t 101|w 87 50 200||_ 120 50 200"},
        {"Voc\xEA vem?",
         ";|_ 120||;Voc\xEA|v 70 50 200|o 85|s 95|e 123 80 212||;vem|v 70 50 200|en 145 80 188||;?|"
         "_ 380|;|_ 120||_ 120"},
        {"Ele vem.",
         ";|_ 120||;Ele|e 123 80 212|l 87|y 87 50 200||;vem|v 70 50 200|en 145 80 212||;.|_ 380|;|"
         "_ 120||_ 120"},
        {"Ver agora, ver casa.",
         ";|_ 120||;Ver|v 70 50 200|e 123 80 224|r 50 50 200||;agora|a 95 50 200|g 65|oo 137 80 200|"
         "r 50|a 137 50 224||;,|_ 220|;ver|v 70 50 212|e 123 80 212|r2 87 50 200||;casa|k 75 50 200|"
         "a 137 80 212|z 116|a 137 50 160||;.|_ 380|;|_ 120||_ 120"},
  };
  for (const Golden& g : cases) {
    DurResetState();
    EXPECT_EQ(Lines(g.text), g.lines) << g.text;
  }
}

TEST_F(GoldenTest, RateAndPitchScaleEveryLine) {
  // Speed 3 and pitch 11 of the front end: 0.6 and 2.0.
  TtsSetRatePitch(0.8 - 3 / 15.0, (11 + 11) / 11.0);
  EXPECT_EQ(Lines("Ele vem."),
            ";|_ 72||;Ele|e 73 80 424|l 52|y 52 50 400||;vem|v 42 50 400|en 87 80 424||;.|_ 228|;|_ 72||_ 72");
}

TEST_F(GoldenTest, EveryDiphoneSentIsInTheVoice) {
  const char* const texts[] = {
      "Hoje \xE9 dia 12 de outubro de 2026, e o tempo est\xE1 bom!",
      "Rua Cear\xE1, 1500 - apto. 32; tel.: (11) 5555-1234.",
      "Os p\xE3" "es, as m\xE3" "es e os c\xE3" "es correram r\xE1pido at\xE9 l\xE1?",
      "xyz qwrtp hmm... aaa eee ooo uuu iii llll rr nhnh lhlh",
      "Quem \xE9 que sabe? Ningu\xE9m! Talvez amanh\xE3.",
  };
  for (const char* text : texts) {
    DurResetState();
    std::string previous = "_";
    std::string all = TtsMbrolaText(text);
    size_t start = 0;
    while (start < all.size()) {
      size_t nl = all.find('\n', start);
      std::string line = all.substr(start, nl - start);
      start = nl + 1;
      if (line.empty() || line[0] == ';') continue;
      std::string phoneme = line.substr(0, line.find(' '));
      EXPECT_TRUE(DurHasDiphone(previous, phoneme)) << previous << "-" << phoneme << " in " << text;
      previous = phoneme;
    }
  }
}

}  // namespace
}  // namespace zentril
