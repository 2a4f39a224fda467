// The word-to-diphone translator: preprocessing, stress marking, spelling
// and rule contexts, over small rule sets written here, and the shipped
// rules over a few words.
#include <gtest/gtest.h>

#include <string>

#include "tts/translator.h"

namespace zentril {
namespace {

// Every letter and accent mark passes unchanged, so the output shows the
// word after preprocessing, exceptions and stress marking.
const char* kIdentityRules =
    "; each letter as itself\n"
    "(')='\n(^)=^\n(\")=\"\n(A~)=a~\n(O~)=o~\n"
    "(A)=a\n(B)=b\n(C)=c\n(D)=d\n(E)=e\n(F)=f\n(G)=g\n(H)=h\n(I)=i\n(J)=j\n(K)=k\n(L)=l\n(M)=m\n"
    "(N)=n\n(O)=o\n(P)=p\n(Q)=q\n(R)=r\n(S)=s\n(T)=t\n(U)=u\n(V)=v\n(W)=w\n(X)=x\n(Y)=y\n(Z)=z\n";

// Each test starts from the identity rules with no exceptions loaded, and TearDown frees both
// tables so that nothing loaded by one test reaches the next.
class TranslatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DiphoneRulesLoadText(kIdentityRules);
    DiphoneExceptionsFree();
  }
  void TearDown() override {
    DiphoneRulesFree();
    DiphoneExceptionsFree();
  }
  // The letters of a group without the separators.
  static std::string Plain(const std::string& diphones) {
    // Drops every '/' so that expected strings show only the letters, for example "[RR/O /z/a ]"
    // becomes "[RRO za ]".
    std::string out;
    for (char c : diphones)
      if (c != '/') out += c;
    return out;
  }
};

// With the identity rules, an upper-case vowel in the output marks the stress, as in "casa" giving
// "[cAsa]". Words such as "ela" and "pires" come out with no capital. The accented first letter
// comes out as "a'" and carries no capital, W is read as "u" and Y as "i".
TEST_F(TranslatorTest, MarksTheStressedVowel) {
  const struct {
    const char* word;
    const char* expected;
  } cases[] = {
      {"casa", "[cAsa]"},        {"ela", "[ela]"},          {"sol", "[sOl]"},
      {"\xC1gua", "[a'gua]"},     {"falar", "[falAr]"},      {"comem", "[cOmem]"},
      {"aqui", "[aquI]"},         {"caqui", "[caquI]"},      {"cantam", "[cAntam]"},
      {"saci", "[sacI]"},         {"bonitos", "[bonItos]"},  {"pires", "[pires]"},
      {"jovem", "[jOvem]"},       {"Wagner", "[uagnEr]"},    {"yara", "[iAra]"},
  };
  // The word is printed with any failing case.
  for (const auto& c : cases) EXPECT_EQ(Plain(WordsToDiphones(c.word)), c.expected) << c.word;
}

TEST_F(TranslatorTest, PreprocessesAccentsApostrophesAndControls) {
  // The apostrophe in the input is dropped, and the accented letter after it comes out as the
  // letter followed by its mark.
  EXPECT_EQ(Plain(WordsToDiphones("d'\xE1gua")), "[da'gua]");
  EXPECT_EQ(Plain(WordsToDiphones("\xE7\xE3o")), "[ssa~o]");
  // DOS code page letters read like the Windows ones.
  EXPECT_EQ(Plain(WordsToDiphones("\x87\x84o")), "[ssa~o]");
  // The two byte forms of the same word must give the same diphones.
  EXPECT_EQ(Plain(WordsToDiphones("p\xEAssego")), Plain(WordsToDiphones("p\x88ssego")));
  // No mapping: the code 0 as a spelled word of its own.
  EXPECT_EQ(WordsToDiphones("a\x9B"), std::string("[a][ /_\0]", 9));
  // The length is passed explicitly because the expected group ends in a zero byte, which a plain
  // literal would cut off.
  EXPECT_EQ(WordsToDiphones("\t"), std::string("[ /_\0]", 6));
}

TEST_F(TranslatorTest, SpellsWordsWithoutVowels) {
  // A word with no vowel is spelled: each letter becomes a group of its own, "[ /_x]".
  EXPECT_EQ(WordsToDiphones("CPF"), "[ /_c][ /_p][ /_f]");
  // Punctuation is spelled the same way, while the word "a" keeps its normal group.
  EXPECT_EQ(WordsToDiphones("a, b."), "[a][ /_,][ /_b][ /_.]");
}

TEST_F(TranslatorTest, ExceptionsKeepAStrippedPluralOrNasal) {
  // The expected outputs show the parsing rules. A line starting with ';' defines nothing, since
  // "comment" still goes through the rules. Text after '|' is not part of the entry. A blank line
  // is ignored, and so is a line with no '='.
  DiphoneExceptionsLoadText("; comment=no\nvoce=voce^|note\ncasa=kaza\n\nbadline\n");
  EXPECT_EQ(Plain(WordsToDiphones("voce")), "[voce^]");
  // "casas" finds the "casa" entry once its final s is stripped, and the s is put back after the
  // exception's text. The stress is still marked in the result.
  EXPECT_EQ(Plain(WordsToDiphones("casas")), "[kAzas]");
  EXPECT_EQ(Plain(WordsToDiphones("comment")), "[commEnt]");
  EXPECT_EQ(Plain(WordsToDiphones("badline")), "[badlIne]");
}

TEST_F(TranslatorTest, RuleContextsAndDefaultOutput) {
  // The text before '(' and after ')' is the context a rule needs. A letter with no matching rule,
  // such as H, or M outside its "]L" context, comes out as " /_" followed by the letter.
  DiphoneRulesLoadText(
      "%(R)=RR\n|(R)=RR\n(R)#=r\n(R)=h\n#(S)#=z\n(S)=s\n(C)+=s\n(C)=k\n(A)=a \n(O)%=u \n(O)=o \n(E)=e \n"
      "(N)=n\n(T)=t\n(X)=x\n(I)=i \n]L(M)=M\n_(P)=P\n(P)=p\n(L)=l\n(B)=b\n");
  // The initial R matches a context rule and gives RR, the S between vowels gives z, and the
  // unstressed final a keeps the trailing blank of its rule.
  EXPECT_EQ(WordsToDiphones("rosa"), "[RR/O /z/a ]");
  EXPECT_EQ(WordsToDiphones("honra"), "[ /_H/O /n/RR/a ]");
  EXPECT_EQ(WordsToDiphones("mar"), "[ /_M/a /h]");
  // C before i takes the "(C)+" rule and gives s. "(O)%" turns the final o of "cinto" and "palmo"
  // into u, but not the o of "rosa".
  EXPECT_EQ(WordsToDiphones("cinto"), "[s/i /n/t/u ]");
  EXPECT_EQ(WordsToDiphones("palmo"), "[P/A /l/M/u ]");
  // "_(P)" matches at the start of "palmo" and after the vowel in "tapa", but in "tbpa" the p
  // after b falls through to "(P)=p".
  EXPECT_EQ(WordsToDiphones("tapa"), "[t/A /P/a ]");
  EXPECT_EQ(WordsToDiphones("tbpa"), "[t/b/p/a ]");
}

// A plain TEST with no fixture: the rule and exception tables are loaded from the shipped data
// files, and freed by hand at the end.
TEST(TranslatorFiles, MissingFilesAreReported) {
  // A file that cannot be opened makes the loader return false.
  EXPECT_FALSE(DiphoneRulesLoad("/nonexistent/regras.rgr"));
  EXPECT_FALSE(DiphoneExceptionsLoad("/nonexistent/portug.exc"));
  ASSERT_TRUE(DiphoneRulesLoad(ZENTRIL_SOURCE_DIR "/data/difones/regras.rgr"));
  ASSERT_TRUE(DiphoneExceptionsLoad(ZENTRIL_SOURCE_DIR "/data/difones/portug.exc"));
  const struct {
    const char* words;
    const char* expected;
  } cases[] = {
      {"casa", "[k/A /z/a ]"},
      {"carro", "[k/A /rr/u ]"},
      {"rato", "[rr/A /t/u ]"},
      {"chave", "[x/A /v/i ]"},
      {"p\xE3o", "[p/a~w ]"},
      {"falam", "[f/A /l/a~w ]"},
      {"gente", "[j/E~ /t/i ]"},
      {"caf\xE9", "[k/a /f/e ]"},
      {"sexo", "[s/e /k/s/u ]"},
  };
  // The shipped rules write the diphones in lower case. A stressed vowel is shown by capitalising
  // it, as in "k/A /z/a ".
  for (const auto& c : cases) EXPECT_EQ(WordsToDiphones(c.words), c.expected) << c.words;
  DiphoneRulesFree();
  DiphoneExceptionsFree();
}

}  // namespace
}  // namespace zentril
