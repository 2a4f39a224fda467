#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tts/belora_lts.h"
#include "tts/belora_prosody.h"

namespace zentril {
namespace {

using Lines = std::vector<std::string>;

Lines Convert(const std::string& word, int stress) {
  Lines out;
  LtsConvertWord(word, stress, out);
  return out;
}

TEST(LtsRules, EachRuleOutputEndsItsLineAndStressMarksOnce) {
  LtsLoadRuleText("; comment\n(C)=k\n(A)=a\n(S)=z\nno parentheses\n\n(J)=a&j|comment\n(X)=k&s&\n");
  EXPECT_EQ(LtsRuleCount(), 5);
  EXPECT_EQ(Convert("CASA", 0), (Lines{"k", "a", "z", "a", ""}));
  EXPECT_EQ(Convert("CASA", 2), (Lines{"k", ">a", "z", "a", ""}));
  EXPECT_EQ(Convert("J", 0), (Lines{"a", "j", ""}));
  EXPECT_EQ(Convert("X", 0), (Lines{"k", "s", "", ""}));
  // A letter without a rule is silent; a stress on it goes to the next output.
  EXPECT_EQ(Convert("CHA", 2), (Lines{"k", ">a", ""}));
}

TEST(LtsRules, ContextSymbols) {
  LtsLoadRuleText(
      "#(S)#=z\n"     // between vowels
      "%(S)=s\n"      // word start
      "(S)%=s2\n"     // word end
      "(S)=s\n"
      "(R)+=r\n"      // before E I
      "(R)&=rl\n"     // before L M N R Z
      "|(R)=rr\n"     // after N R S
      "](R)=ra\n"     // after A O
      "_(R)=rv\n"     // after a vowel or at the start
      "(R)=x\n"
      "(M)\\%=m2\n"   // optional S, then the end
      "(M)*=n\n"      // before a consonant other than L R
      "(M)[=mm\n"     // at the end or before a consonant other than H
      "(M)=m\n"
      "(A)=a\n(E)=e\n(I)=i\n(O)=o\n(L)=l\n(N)=n\n(H)=h\n(T)=t\n(Z)=z\n");
  auto join = [](const Lines& l) {
    std::string s;
    for (const std::string& p : l) s += p.empty() ? "." : p + " ";
    return s;
  };
  EXPECT_EQ(join(Convert("SASAS", 0)), "s a z a s2 .");
  EXPECT_EQ(join(Convert("RE", 0)), "r e .");
  EXPECT_EQ(join(Convert("RL", 0)), "rl l .");
  EXPECT_EQ(join(Convert("NR", 0)), "n rr .");
  EXPECT_EQ(join(Convert("AR", 0)), "a ra .");
  EXPECT_EQ(join(Convert("ER", 0)), "e rv .");
  EXPECT_EQ(join(Convert("R", 0)), "rv .");
  EXPECT_EQ(join(Convert("TR", 0)), "t x .");
  EXPECT_EQ(join(Convert("AMS", 0)), "a m2 s2 .");
  EXPECT_EQ(join(Convert("AMT", 0)), "a n t .");
  EXPECT_EQ(join(Convert("AMLA", 0)), "a mm l a .");
  EXPECT_EQ(join(Convert("AMHA", 0)), "a n h a .");  // H is a consonant for "*"
}

// After the stressed rule's output no vowel stays open and a final i before
// s2 is unstressed; the stressed output itself and a function word keep
// what the rules said.
TEST(LtsRules, VowelsAfterTheStressAreClosed) {
  LtsLoadRuleText("(E)=ee\n(O)=oo\n(I)=i\n(S)%=s2\n(L)=l\n(P)=p\n(A)=a\n");
  EXPECT_EQ(Convert("PELOLIS", 2), (Lines{"p", ">ee", "l", "o", "l", "y", "s2", ""}));
  EXPECT_EQ(Convert("PELOLIS", 6), (Lines{"p", "ee", "l", "oo", "l", ">i", "s2", ""}));
  EXPECT_EQ(Convert("PELOLIS", 0), (Lines{"p", "ee", "l", "oo", "l", "i", "s2", ""}));
  // an i that is not the last vowel before a final s2 stays as it is
  EXPECT_EQ(Convert("PALIPA", 2), (Lines{"p", ">a", "l", "i", "p", "a", ""}));
}

TEST(LtsRules, FindRuleNamesTheRuleThatSpeaks) {
  LtsLoadRuleText("(CH)=x\n(C)=k\n(A)=a\n");
  ASSERT_NE(LtsFindRule("CHA", 1), nullptr);
  EXPECT_EQ(LtsFindRule("CHA", 1)->match, "CH");
  EXPECT_EQ(LtsFindRule("CA", 1)->match, "C");
  EXPECT_EQ(LtsFindRule("CHA", 2), nullptr);  // no rule for H: silent
  EXPECT_EQ(LtsFindRule("CA", 0), nullptr);
  EXPECT_EQ(LtsFindRule("CA", 3), nullptr);
}

TEST(LtsRules, LongFieldsAreCutAndOnlyElevenOutputCharactersUsed) {
  LtsLoadRuleText("ABCDEFG(AAAAAAA)BBBBBBB=a&b&c&d&e&f&g&h&i&j\n");
  EXPECT_EQ(LtsRuleCount(), 1);
  // Left "ABCDE", match "AAAAA", right "BBBBB": none of it fits "AAAAA".
  EXPECT_EQ(Convert("AAAAA", 0), (Lines{""}));
  LtsLoadRuleText("(A)=a&b&c&d&e&f&g&h&i&j\n");
  EXPECT_EQ(Convert("A", 0), (Lines{"a", "b", "c", "d", "e", "f", ""}));
}

TEST(LtsExceptions, LookupThroughFinalSAndM) {
  LtsLoadExceptionText("casa=kaza\nZEBRA=ZEBRA|comment\n\nSEMIGUAL\nbem=bein\n");
  EXPECT_EQ(LtsExceptionCount(), 4);
  auto look = [](std::string w) {
    LtsLookupException(w);
    return w;
  };
  EXPECT_EQ(look("CASA"), "KAZA");
  EXPECT_EQ(look("CASAS"), "KAZAS");
  EXPECT_EQ(look("BEMS"), "BEINS");
  EXPECT_EQ(look("CASO"), "CASO");
  EXPECT_EQ(look("SEMIGUAL"), "SEMIGUAL");
  EXPECT_EQ(look("S"), "S");
  EXPECT_EQ(look("SSMM"), "SSMM");
  EXPECT_EQ(look(""), "");
}

TEST(LtsExceptions, TableStopsAtItsCapacity) {
  std::string text;
  for (int i = 0; i < kBeloraMaxExceptions + 10; ++i) text += "W" + std::to_string(i) + "=X\n";
  LtsLoadExceptionText(text);
  EXPECT_EQ(LtsExceptionCount(), kBeloraMaxExceptions);
  EXPECT_FALSE(LtsLoadExceptions("/nonexistent/portug.exc"));
  EXPECT_FALSE(LtsLoadRules("/nonexistent/portug.nrl"));
}

TEST(LtsPhonemeList, MarkersPausesFunctionWordsAndLinking) {
  ASSERT_TRUE(ProsLoadText("[DURA\xC7\xC3O]\n[CHAVES]\n[PROS\xD3" "DIA]\n"));
  LtsLoadRuleText("(V)=v\n(E)=e\n(R)%=r2\n(R)=r\n(A)=a\n(G)=g\n(O)=o\n(C)=k\n(S)=s\n(D)=d\n");
  LtsLoadExceptionText("");
  Lines list = LtsBuildPhonemeList({"555|", "531|ver", "555|agora", "555|,", "555| ", "555|ver", "555|casa",
                                    "555|de", "555|"});
  Lines expected = {";555|",     "__", "",   ";531|ver", "v",  ">e", "r",       "",     ";555|agora", "a", "g",
                    ">o",        "r",  "a",  "",         ";555|,", "_,", ";555| ",   ";555|ver", "v",  ">e", "r2",
                    "",          ";555|casa", "k", ">a", "s", "a", "", ";555|de", "d", "e", "",
                    ";555|",     "__", "",   "__"};
  EXPECT_EQ(list, expected);
}

}  // namespace
}  // namespace zentril
