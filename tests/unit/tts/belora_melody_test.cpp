#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tts/belora_durations.h"
#include "tts/belora_lts.h"
#include "tts/belora_normalize.h"
#include "tts/belora_prosody.h"
#include "tts/tts.h"

// The melody of whole sentences with the shipped data: the pitch points of
// the MBROLA lines laid out in time, as the listener hears them.
namespace zentril {
namespace {

const std::string kData = ZENTRIL_SOURCE_DIR "/data/belora/";

struct Point {
  double ms;     // from the start of the text
  int hertz;
  bool stressed;  // the accent of a stressed vowel (at 30 or 80 percent)
  int word;       // index of the word it belongs to
  bool voiced;    // heard; a point on a voiceless phoneme only shapes the line
};

struct Melody {
  std::vector<Point> all;           // the line MBROLA draws
  std::vector<Point> points;        // the voiced ones: what is heard
  std::vector<double> syllableStart;  // per word: start of its stressed syllable
};

bool Voiceless(const std::string& p) {
  for (const char* v : {"p", "t", "k", "f", "s", "s2", "x"})
    if (p == v) return true;
  return false;
}

Melody Parse(const std::string& lines) {
  Melody m;
  std::istringstream in(lines);
  std::string line;
  double t = 0, previousStart = 0;
  int word = -1;
  bool previousConsonant = false;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == ';') {
      if (line.size() > 1 && line[1] != ',' && line[1] != '.' && line[1] != '?' && line[1] != '!') {
        ++word;
        m.syllableStart.push_back(-1);
        previousConsonant = false;
      }
      continue;
    }
    std::istringstream fields(line);
    std::string phoneme;
    int duration = 0;
    fields >> phoneme >> duration;
    int position = 0, hertz = 0;
    while (fields >> position >> hertz) {
      bool stressed = position == 80 || position == 30;
      // The syllable starts at the consonant before the vowel, if any.
      if (stressed && word >= 0 && m.syllableStart[word] < 0) m.syllableStart[word] = previousConsonant ? previousStart : t;
      Point p{t + duration * position / 100.0, hertz, stressed, word, !Voiceless(phoneme) && phoneme[0] != '_'};
      m.all.push_back(p);
      if (p.voiced) m.points.push_back(p);
    }
    previousConsonant = std::string("aeiouwy@").find(phoneme[0]) == std::string::npos;
    previousStart = t;
    t += duration;
  }
  return m;
}

double Semitones(double high, double low) { return 12 * std::log2(high / low); }

// Pitch at a moment, on the straight lines MBROLA draws between points.
double PitchAt(const Melody& m, double ms) {
  const std::vector<Point>& p = m.all;
  if (ms <= p.front().ms) return p.front().hertz;
  for (size_t i = 1; i < p.size(); ++i)
    if (ms <= p[i].ms)
      return p[i - 1].hertz + (p[i].hertz - p[i - 1].hertz) * (ms - p[i - 1].ms) / (p[i].ms - p[i - 1].ms);
  return p.back().hertz;
}

class MelodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LtsLoadRules(kData + "portug.nrl"));
    ASSERT_TRUE(LtsLoadExceptions(kData + "portug.exc"));
    ASSERT_TRUE(NormLoadAbbreviations(kData + "portug.abr"));
    ASSERT_TRUE(ProsLoad(kData + "portug.pro"));
    ASSERT_TRUE(DurLoadDiphones(kData + "portug.dfn"));
    TtsSetRatePitch(0.8, 1.0);  // zentril's default rate
    DurResetState();
  }
  void TearDown() override { TtsSetRatePitch(1.0, 1.0); }

  static Melody Of(const std::string& text) { return Parse(TtsMbrolaText(text)); }
};

// Oxytones, paroxytones and proparoxytones at the end, ending in a vowel,
// a nasal and a voiceless s.
const char* const kEndings[] = {"Voc\xEA vem", "Voc\xEA comprou o p\xE3o", "Voc\xEA comprou o livro",
                                "A reuni\xE3o \xE9 na pr\xF3xima semana", "Ele comprou os ingressos",
                                "Ela gosta de caf\xE9"};

TEST_F(MelodyTest, StatementsFallAndQuestionsRiseOnTheirLastStress) {
  for (const char* body : kEndings) {
    Melody statement = Of(std::string(body) + ".");
    Melody question = Of(std::string(body) + "?");
    ASSERT_GE(statement.points.size(), 3u) << body;
    ASSERT_GE(question.points.size(), 3u) << body;
    const Point& endS = statement.points.back();
    const Point& endQ = question.points.back();
    int lastWord = endS.word;

    // A statement ends lower than it began and lower than its last accent.
    EXPECT_LT(endS.hertz, statement.points.front().hertz) << body;
    double accentS = 0;
    for (const Point& p : statement.points)
      if (p.word == lastWord && p.stressed) accentS = p.hertz;
    EXPECT_GT(Semitones(accentS, endS.hertz), 1.0) << body;

    // A question ends higher than where its last stressed vowel starts,
    // and it peaks on that vowel above the rest of the sentence.
    double start = PitchAt(question, question.syllableStart[lastWord]);
    EXPECT_GT(Semitones(endQ.hertz, start), 0.5) << body;
    int peak = 0;
    for (const Point& p : question.points)
      if (p.word == lastWord && p.stressed) peak = p.hertz;
    for (const Point& p : question.points) EXPECT_LE(p.hertz, peak) << body;
    EXPECT_GT(Semitones(endQ.hertz, endS.hertz), 3.0) << body;
  }
}

TEST_F(MelodyTest, CommaColonAndSemicolonRaiseThePitchBeforeThem) {
  const char* const texts[] = {
      "Comprei arroz, feij\xE3o e batata.",          // ends in a voiceless s
      "Se chover amanh\xE3, a gente fica em casa.",  // a stressed nasal last
      "Quando cheguei, todos sa\xEDram.",
      "Ele estudou muito; mesmo assim, perdeu.",
      "Aten\xE7\xE3o: o arquivo ser\xE1 apagado.",
  };
  for (const char* text : texts) {
    std::string lines = TtsMbrolaText(text);
    // The words before the first punctuation mark (its marker line).
    size_t mark = std::string::npos;
    for (const char* m : {"\n;,\n", "\n;;\n", "\n;:\n"}) mark = std::min(mark, lines.find(m));
    ASSERT_NE(mark, std::string::npos) << text;
    Melody before = Parse(lines.substr(0, mark));
    ASSERT_FALSE(before.points.empty()) << text;
    Melody whole = Parse(lines);
    const Point& end = before.points.back();
    double accent = 0;
    for (const Point& p : before.points)
      if (p.word == end.word && p.stressed) accent = p.hertz;
    EXPECT_GT(Semitones(end.hertz, accent), 1.5) << text;
    // The rise stays a continuation: the sentence still ends lower.
    EXPECT_LT(whole.points.back().hertz, end.hertz) << text;
  }
}

TEST_F(MelodyTest, RangePerSentenceIsLivelyButNotSingSong) {
  const char* const texts[] = {
      "A menina comprou um livro novo na feira de domingo.",
      "O programa terminou sem erros.",
      "Voc\xEA vem?",
      "Quando voc\xEA volta para casa?",
      "Comprei arroz, feij\xE3o, batata e cebola.",
      "N\xE3o fa\xE7" "a isso!",
      "Digite o nome do arquivo e aperte enter.",
  };
  double sum = 0;
  for (const char* text : texts) {
    Melody m = Of(text);
    ASSERT_FALSE(m.points.empty()) << text;
    auto [low, high] = std::minmax_element(m.points.begin(), m.points.end(),
                                           [](const Point& a, const Point& b) { return a.hertz < b.hertz; });
    double range = Semitones(high->hertz, low->hertz);
    EXPECT_GE(range, 3.5) << text;
    EXPECT_LE(range, 9.0) << text;
    sum += range;
    // Neighbouring points never leap by more than a fifth.
    for (size_t i = 1; i < m.points.size(); ++i)
      EXPECT_LT(std::abs(Semitones(m.points[i].hertz, m.points[i - 1].hertz)), 7.0) << text;
  }
  double mean = sum / std::size(texts);
  EXPECT_GT(mean, 5.0);
  EXPECT_LT(mean, 7.5);
}

TEST_F(MelodyTest, AccentsDeclineAcrossASentenceAndStartAfreshAtTheNext) {
  Melody m = Of("Pedro comprava batata, cebola, cenoura, tomate, pepino, laranja, banana e maracuj\xE1. Pedro comprava batata.");
  std::vector<int> accents;
  for (const Point& p : m.points)
    if (p.stressed) accents.push_back(p.hertz);
  ASSERT_EQ(accents.size(), 13u);
  // "Pedro" and "comprava" in the first sentence and again in the second.
  EXPECT_EQ(accents[0], accents[10]);
  EXPECT_EQ(accents[1], accents[11]);
  // The list's items (each before a comma) come down one by one, but never
  // below a floor: a long sentence does not sink into a growl.
  for (size_t i = 3; i <= 7; ++i) EXPECT_LE(accents[i], accents[i - 1]) << i;
  EXPECT_GT(accents[2], accents[7]);
  std::string words;
  for (int i = 0; i < 60; ++i) words += "palavra ";
  Melody endless = Of(words);
  int lowest = 1000;
  for (const Point& p : endless.points) lowest = std::min(lowest, p.hertz);
  EXPECT_GT(lowest, 0.8 * 0.89 * ProsBasePitch());
}

// The DECLINIO line is optional; a file without it keeps a level melody,
// so a user's own prosody file sounds as before.
class Declination : public ::testing::Test {
 protected:
  void SetUp() override {
    ProsSetMessageHandler([this](const std::string& m) { messages.push_back(m); });
  }
  void TearDown() override { ProsSetMessageHandler(nullptr); }
  std::vector<std::string> messages;
};

TEST_F(Declination, LineIsOptionalAndCheckedWhenPresent) {
  const std::string head = "[DURA\xC7\xC3O]\na=100\n[CHAVES]\n[PROS\xD3" "DIA]\nTABHERTZ=0,1,2,3,4,100,6,7,8,9\n";
  ASSERT_TRUE(ProsLoadText(head));
  EXPECT_EQ(ProsDeclination().percentPerSecond, 0);
  ASSERT_TRUE(ProsLoadText(head + "declinio = 5 , 12\n"));
  EXPECT_EQ(ProsDeclination().percentPerSecond, 5);
  EXPECT_EQ(ProsDeclination().maximumPercent, 12);
  ASSERT_TRUE(ProsLoadText(head + "DECL\xCDNIO=3,6\n"));
  EXPECT_EQ(ProsDeclination().maximumPercent, 6);
  EXPECT_TRUE(messages.empty());
  for (const char* bad : {"DECLINIO=5", "DECLINIO=a,b", "DECLINIO=5,101", "DECLINIO=-1,5"}) {
    messages.clear();
    EXPECT_FALSE(ProsLoadText(head + bad + "\n")) << bad;
    EXPECT_EQ(messages, std::vector<std::string>{std::string("Configura\xE7\xE3o da pros\xF3" "dia: chave errada: ") + bad});
  }
  // Loaded anew each time: the next file without the line has none.
  ASSERT_TRUE(ProsLoadText(head + "DECLINIO=5,12\n"));
  ASSERT_TRUE(ProsLoadText(head));
  EXPECT_EQ(ProsDeclination().maximumPercent, 0);

  // 10 percent a second, at most 15: after 1 s of speech a level of 200 Hz
  // is 180; after 2 s, 170; a phrase boundary starts again at 200.
  ASSERT_TRUE(ProsLoadText("[DURA\xC7\xC3O]\na=1000\n[CHAVES]\n[PROS\xD3" "DIA]\nHERTZ=200\n"
                           "TABHERTZ=0,1,2,3,4,100,6,7,8,9\nDECLINIO=10,15\n"));
  DurLoadDiphoneText("_-a\na-a\na-_\n_-_\n");
  DurResetState();
  std::vector<std::string> lines =
      DurMakeMbrolaLines({";555|", "a", "", ";555|a", "a", "", ";555|a", "a", "", ";555|", "a", ""}, 1.0, 1.0);
  EXPECT_EQ(lines, (std::vector<std::string>{";", "a 1000 50 200", "", ";a", "a 1000 50 180", "", ";a",
                                             "a 1000 50 170", "", ";", "a 1000 50 200", ""}));
}

TEST(PitchPoints, StressedLastVowelCarriesAccentAndEnd) {
  ASSERT_TRUE(ProsLoadText("[DURA\xC7\xC3O]\na=100\nk=80\ns=90\n[CHAVES]\n[PROS\xD3" "DIA]\n"
                           "TABHERTZ=0,10,20,30,40,100,60,70,80,90\n"));
  DurLoadDiphoneText("_-a\na-_\n_-k\nk-a\na-k\na-s\ns-_\n_-_\n");
  using Lines = std::vector<std::string>;
  // Stressed and last: the accent early in the vowel, the end late.
  DurResetState();
  EXPECT_EQ(DurMakeMbrolaLines({";537|ka", "k", ">a", ""}, 1.0, 1.0),
            (Lines{";ka", "k 80 50 230", "a 145 30 69 90 161", ""}));
  // A final voiceless s: the end point moves to the vowel before it,
  // where it is heard, and the s gets none.
  DurResetState();
  EXPECT_EQ(DurMakeMbrolaLines({";537|kakas", "k", ">a", "k", "a", "s", ""}, 1.0, 1.0),
            (Lines{";kakas", "k 80 50 230", "a 145 80 69", "k 116", "a 145 50 161", "s 130", ""}));
  // Stressed vowel followed only by a voiceless s gets both points.
  DurResetState();
  EXPECT_EQ(DurMakeMbrolaLines({";537|kas", "k", ">a", "s", ""}, 1.0, 1.0),
            (Lines{";kas", "k 80 50 230", "a 145 30 69 90 161", "s 130", ""}));
}

}  // namespace
}  // namespace zentril
