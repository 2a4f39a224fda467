#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tts/belora_lts.h"
#include "tts/belora_prosody.h"
#include "tts/belora_text.h"

// Words through the shipped rule and exception files, as the engine reads
// them: exception, stress, rules. Words are Windows-1252; the phonemes are
// joined by blanks, the stressed one opened by ">".
namespace zentril {
namespace {

const std::string kData = ZENTRIL_SOURCE_DIR "/data/belora/";

class WordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LtsLoadRules(kData + "portug.nrl"));
    ASSERT_TRUE(LtsLoadExceptions(kData + "portug.exc"));
  }

  static std::string Phonemes(const std::string& text) {
    std::string word = BeloraUpper(text);
    LtsLookupException(word);
    std::vector<std::string> lines;
    LtsConvertWord(word, LtsStressPosition(word), lines);
    std::string out;
    for (const std::string& p : lines) {
      if (p.empty()) continue;
      if (!out.empty()) out += ' ';
      out += p;
    }
    return out;
  }

  static void Check(const std::vector<std::pair<const char*, const char*>>& cases) {
    for (const auto& [word, phonemes] : cases) EXPECT_EQ(Phonemes(word), phonemes) << word;
  }
};

// No trema: qu and gu keep a sounded u where the old spelling had one, and
// only there.
TEST_F(WordsTest, SoundedUAfterQAndGWithoutTrema) {
  Check({
      {"frequente", "f r e k w >en t y"},
      {"cinquenta", "s in k w >en t a"},
      {"tranquilo", "t r an k w >i l w"},
      {"lingui\xE7" "a", "l in g w >i s a"},
      {"linguista", "l in g w >i s2 t a"},
      {"aguentar", "a g w en t >a r2"},
      {"bil\xEDngue", "b i l >in g w y"},
      {"pinguim", "p in g w >in"},
      // the u stays silent
      {"quente", "k >en t y"},
      {"pequeno", "p e k >e n w"},
      {"sangue", "s >an g y"},
      {"distinguir", "d i s2 t in g >i r2"},
      {"seguinte", "s e g >in t y"},
      {"quando", "k w >an d w"},
  });
}

// No accent on the open diphthongs of paroxytones: -oia, -oide, -oico are
// open; -eia is open in the learned words that had the accent, closed
// elsewhere.
TEST_F(WordsTest, OpenDiphthongsWithoutAccent) {
  Check({
      {"ideia", "i d >ee y a"},
      {"geleia", "j e l ee >y a"},
      {"epopeia", "e p o p ee >y a"},
      {"plateia", "p l a t ee >y a"},
      {"baleia", "b a l e >y a"},
      {"asteroide", "a s2 t e r >oo y d y"},
      {"heroico", "e r >oo y k w"},
      {"paranoico", "p a r a n >oo y k w"},
  });
}

TEST_F(WordsTest, LetterX) {
  Check({
      {"t\xF3rax", "t >oo r a k s2"},
      {"l\xE1tex", "l >a t e k s2"},
      {"mexido", "m e x >i d w"},
      {"fluxo", "f l >u k s w"},
      {"inexistente", "i n e z i s2 t >en t y"},
      {"hexagonal", "e z a g o n >a w"},
      {"exame", "e z >a m y"},
  });
}

// Frequent words whose open or closed e and o the spelling does not show.
TEST_F(WordsTest, FrequentWordsWithUnmarkedEAndO) {
  Check({
      {"como", "k >o m w"},
      {"era", ">ee r a"},
      {"quero", "k >ee r w"},
      {"pode", "p >oo d y"},
      {"hora", ">oo r a"},
      {"todos", "t >o d w s2"},
      {"melhor", "m e lh >oo r2"},
      {"pela", "p >e l a"},
      {"tecla", "t >ee k l a"},
      {"pr\xF3ximo", "p r >oo s i m w"},
      {"senhora", "s e nh >oo r a"},
      {"erros", ">e rr w s2"},
  });
}

// Final -el and -ol without accent are open oxytones; -vel is the
// unstressed end of an accented paroxytone.
TEST_F(WordsTest, FinalElAndOl) {
  Check({
      {"papel", "p a p >ee w"},
      {"poss\xEDvel", "p o s >i v e w"},
      {"farol", "f a r >oo w"},
      {"\xE1lcool", ">a w k o o w"},
  });
}

// The stressed e and o of suffix classes, plural metaphony and verb stems;
// no open vowel and no stressed final -is after the stress; a final -e or
// -o is i or u whatever the letters before it.
TEST_F(WordsTest, VowelsOfSuffixClassesAndAfterTheStress) {
  Check({
      {"gostoso", "g o s2 t >o z w"},
      {"gostosa", "g o s2 t >oo z a"},
      {"gostosos", "g o s2 t >oo z w s2"},
      {"povos", "p >oo v w s2"},
      {"jogo", "j >o g w"},
      {"jogos", "j >oo g w s2"},
      {"beleza", "b e l >e z a"},
      {"caderno", "k a d >ee r2 n w"},
      {"queremos", "k e r >e m w s2"},
      {"pacote", "p a k >oo t y"},
      {"l\xE1pis", "l >a p y s2"},
      {"p\xE9rola", "p >ee r o l a"},
      {"dele", "d >e l y"},
      {"deles", "d >e l y s2"},
      {"sobre", "s >o b r y"},
      {"mesmo", "m >e s2 m w"},
  });
}

// A loanword's final stop gets the i a Brazilian puts after it; a final -ng
// is only the nasal vowel.
TEST_F(WordsTest, FinalConsonantsOfLoanwords) {
  Check({
      {"Jacob", "j a k >o b y"},
      {"Madrid", "m a d r >i d y"},
      {"camping", "k an p >in"},
  });
}

TEST_F(WordsTest, StressOfPluralsInEnsAndOfPreteritesInEeiOei) {
  Check({
      {"reais", "rr e >a y s2"},
      {"ideais", "i d e >a y s2"},
      {"viagens", "v i >a j en s2"},
      {"bens", "b >en s2"},
      {"parab\xE9ns", "p a r a b >en s2"},
      {"passeei", "p a s e >e y"},
      {"aben\xE7oei", "a b en s o >e y"},
      {"comprei", "k on p r >e y"},
  });
}

}  // namespace
}  // namespace zentril
