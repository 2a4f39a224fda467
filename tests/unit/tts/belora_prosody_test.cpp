/*
 * Checks the prosody configuration loader, along with the tokenizer, pattern assigner and stress
 * rules that read from it. The loaded tables and the message handler are global. The fixture
 * points the handler at its own vector in SetUp and clears it in TearDown, and each fixture test
 * loads its own text before reading anything. Faulty input must both return false and report
 * exactly one message, while the stress and function-word tests need no load.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tts/belora_prosody.h"

namespace zentril {
namespace {

class ProsodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda holds this, so TearDown must clear the handler before the fixture and its vector
    // are destroyed.
    ProsSetMessageHandler([this](const std::string& m) { messages.push_back(m); });
  }
  void TearDown() override { ProsSetMessageHandler(nullptr); }
  std::vector<std::string> messages;
};

// Headers are padded and out of order, and comments start with ';' or '*'. Keys and classes are
// written in lower case and read back upper-cased. TABHERTZ carries ten values with uneven
// spacing.
const char* const kGood =
    "; header\n"
    "  [CHAVES]  \n"
    "eu = pn\n"
    "*comment\n"
    "\n"
    "\xE9=vb\n"
    "[PROS\xD3" "DIA]\n"
    "hertz=200\n"
    "TABHERTZ= 0, 10,20 ,30,40,50,60,70,80,90\n"
    "|XX|=?31\n"
    "XX||=444\n"
    "|..|=000\n"
    "[DURA\xC7\xC3O]\n"
    "a=100\n"
    "ee = 120\n"
    "_,=250\n";

TEST_F(ProsodyTest, LoadsSectionsInAnyOrder) {
  ASSERT_TRUE(ProsLoadText(kGood));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(ProsBasePitch(), 200);
  EXPECT_EQ(ProsPitchLevels()[3], 30);
  EXPECT_EQ(ProsDurationOf("ee"), 120);
  EXPECT_EQ(ProsDurationOf("_,"), 250);
  // A phoneme with no entry falls back to 100.
  EXPECT_EQ(ProsDurationOf("zz"), 100);
  ASSERT_EQ(ProsClasses().size(), 2u);
  EXPECT_EQ(ProsClasses()[0].key, "EU");  // sorted by byte order
  EXPECT_EQ(ProsClasses()[1].key, "\xC9");
  EXPECT_EQ(ProsClasses()[1].cls, "VB");
  ASSERT_EQ(ProsPatternRules().size(), 3u);
  // "XX||" splits at the bars into "XX" and an empty key for the second slot.
  EXPECT_EQ(ProsPatternRules()[1].keys[0], "XX");
  EXPECT_EQ(ProsPatternRules()[1].keys[1], "");
}

TEST_F(ProsodyTest, RefusesFaultyFilesWithTheirMessages) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string chaves = "[CHAVES]\neu=PN\n";
  const std::string prosodia = "[PROS\xD3" "DIA]\n|XX|=555\n";
  const std::string duracao = "[DURA\xC7\xC3O]\na=100\n";
  // The file is refused for a TABHERTZ with three values, a non-numeric HERTZ, a two-digit
  // pattern, or a '?' as the middle digit, while kGood's '?' as the first digit passes.
  const Case cases[] = {
      {chaves + prosodia, "Dura\xE7\xE3o dos difones errada ou ausente"},
      {duracao + prosodia, "Pros\xF3" "dia: palavras chaves ausentes"},
      {duracao + chaves, "Pros\xF3" "dia: especifica\xE7\xF5" "es ausentes"},
      {"[DURA\xC7\xC3O]\nsem igual\n" + chaves + prosodia, "Configura\xE7\xE3o da pros\xF3" "dia: fonema errado: sem igual"},
      {duracao + "[CHAVES]\nsem igual\n" + prosodia, "Configura\xE7\xE3o da pros\xF3" "dia: chave errada: sem igual"},
      {duracao + chaves + "[PROS\xD3" "DIA]\nsem igual\n", "Configura\xE7\xE3o da pros\xF3" "dia: chave errada: sem igual"},
      {duracao + chaves + "[PROS\xD3" "DIA]\nTABHERTZ=1,2,3\n", "Configura\xE7\xE3o da pros\xF3" "dia: chave errada: TABHERTZ=1,2,3"},
      {duracao + chaves + "[PROS\xD3" "DIA]\nHERTZ=alto\n", "Configura\xE7\xE3o da pros\xF3" "dia: chave errada: HERTZ=alto"},
      {duracao + chaves + "[PROS\xD3" "DIA]\n|XX|=55\n", "Configura\xE7\xE3o da pros\xF3" "dia: chave errada: |XX|=55"},
      {duracao + chaves + "[PROS\xD3" "DIA]\n|XX|=5?5\n", "Configura\xE7\xE3o da pros\xF3" "dia: chave errada: |XX|=5?5"},
  };
  for (const Case& c : cases) {
    // The vector outlives each loop pass, so it is emptied before every load.
    messages.clear();
    EXPECT_FALSE(ProsLoadText(c.text)) << c.text;
    ASSERT_EQ(messages.size(), 1u) << c.text;
    EXPECT_EQ(messages[0], c.message);
  }
  messages.clear();
  EXPECT_FALSE(ProsLoad("/nonexistent/portug.pro"));
  EXPECT_EQ(messages, std::vector<std::string>{"Configura\xE7\xE3o da pros\xF3" "dia n\xE3o foi achada"});
}

TEST_F(ProsodyTest, DurationThatIsNotANumberIsReportedAndTakenAs100) {
  // Unlike a line without '=', a non-numeric duration only adds a message: the load still
  // succeeds, and the value reads as the 100 fallback. Empty sections are accepted.
  ASSERT_TRUE(ProsLoadText("[DURA\xC7\xC3O]\na=longo\n[CHAVES]\n[PROS\xD3" "DIA]\n"));
  EXPECT_EQ(messages, std::vector<std::string>{"Configura\xE7\xE3o da pros\xF3" "dia: fonema errado: a=longo"});
  EXPECT_EQ(ProsDurationOf("a"), 100);
}

TEST_F(ProsodyTest, CapacitiesRefuseTheFileInsteadOfOverrunning) {
  std::string durations = "[DURA\xC7\xC3O]\n";
  // i <= max writes one line more than each capacity allows. Each of the three refused loads adds
  // one message, which gives the count of 3 checked at the end.
  for (int i = 0; i <= kBeloraMaxDurations; ++i) durations += "p" + std::to_string(i) + "=50\n";
  EXPECT_FALSE(ProsLoadText(durations + "[CHAVES]\n[PROS\xD3" "DIA]\n"));
  std::string rules = "[DURA\xC7\xC3O]\n[CHAVES]\n[PROS\xD3" "DIA]\n";
  for (int i = 0; i <= kBeloraMaxPatternRules; ++i) rules += "|XX|=555\n";
  EXPECT_FALSE(ProsLoadText(rules));
  std::string classes = "[DURA\xC7\xC3O]\n[CHAVES]\n";
  for (int i = 0; i <= kBeloraMaxClasses; ++i) classes += "w" + std::to_string(i) + "=XX\n";
  EXPECT_FALSE(ProsLoadText(classes + "[PROS\xD3" "DIA]\n"));
  EXPECT_EQ(messages.size(), 3u);
}

TEST_F(ProsodyTest, TokensAndPatterns) {
  ASSERT_TRUE(ProsLoadText(kGood));
  std::vector<std::string> tokens = ProsTokenize("Ele viu.");
  // Each token is its class in brackets followed by its text. Words with no [CHAVES] entry get XX,
  // and sentence edges appear as empty "[--]" tokens.
  EXPECT_EQ(tokens, (std::vector<std::string>{"[--]", "[XX]Ele", "[XX]viu", "[..].", "[--]"}));
  // "eu" takes PN from [CHAVES], and the five points become "[.-]." followed by an edge token
  // inside the list.
  EXPECT_EQ(ProsTokenize("eu , ..... ok"),
            (std::vector<std::string>{"[--]", "[PN]eu", "[,,],", "[.-].", "[--]", "[XX]ok"}));
  // |XX|=?31 applies to every XX word, continuing from the previous end;
  // XX||=444 takes the token after one, before the later |..| rule.
  std::vector<std::string> patterns = ProsAssignPatterns(tokens);
  // Worked through: the edge comes out as 555, "Ele" fills '?' with that 5 to give 531, and "viu"
  // follows a pattern ending in 1 to give 131.
  EXPECT_EQ(patterns, (std::vector<std::string>{"555|", "531|Ele", "131|viu", "444|.", "555|"}));
  // Here "eu" matches no rule and stays 555, "a" becomes 531, and "b" follows an XX word, so it
  // takes 444.
  EXPECT_EQ(ProsAssignPatterns({"[PN]eu", "[XX]a", "[PN]b"}),
            (std::vector<std::string>{"555|eu", "531|a", "444|b"}));
}

// Positions count letters from 1: "casa" stresses its 'a' at 2 and "jardim" its 'i' at 5. A word
// with no vowel, or the empty word, gives 0, and upper case matches lower case.
TEST(Stress, PositionsOfTheStressedVowel) {
  const std::pair<const char*, int> cases[] = {
      {"casa", 2},  {"casas", 2}, {"falar", 4}, {"caf\xE9", 4}, {"cantam", 2}, {"jardim", 5},
      {"caqui", 5}, {"\xE1gua", 1},  {"egua", 1},  {"pague", 2}, {"quase", 3}, {"rua", 2},
      {"saia", 3},  {"tatu", 4},  {"pneu", 3},  {"x", 0},     {"CASA", 2},  {"", 0},
      {"homem", 2}, {"papel", 4}, {"\xFAtil", 1},  {"guarda", 3},
  };
  for (auto [word, pos] : cases) EXPECT_EQ(ProsStressPosition(word), pos) << word;
}

TEST(Stress, FunctionWords) {
  // Words are passed in upper case; "PARA" and a form with an added S are rejected.
  for (const char* w : {"A", "DE", "POR", "DAS", "DOS", "COM", "N\xC3O", "SIM"}) EXPECT_TRUE(ProsIsFunctionWord(w)) << w;
  for (const char* w : {"CASA", "PARA", "N\xC3OS"}) EXPECT_FALSE(ProsIsFunctionWord(w)) << w;
}

}  // namespace
}  // namespace zentril
