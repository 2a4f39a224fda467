/*
 * Runs the text normalizer against exact expected strings, so every doubled or trailing blank in
 * an expectation is part of what is checked. The fixture loads a small abbreviation table before
 * each fixture test, and the case tables feed whole inputs through NormNormalize. The plain tests
 * call NormCardinalWords, NormCharName and the abbreviation table directly.
 */
#include <gtest/gtest.h>

#include "tts/belora_normalize.h"

namespace zentril {
namespace {

class NormalizeTest : public ::testing::Test {
 protected:
  // The text holds a ';' comment line, an entry with blanks around '=' and a line without '='. The
  // cases expect both "Sr." and "sr." to expand, so key matching ignores case.
  void SetUp() override { NormLoadAbbreviationText("; comment\nSR=senhor\nDra = doutora\nsem igual\n"); }
};

struct Case {
  const char* in;
  const char* out;
};

TEST_F(NormalizeTest, RewritesNumbersSymbolsAndAbbreviations) {
  // Rows contrast near inputs: "1.000" is read as a thousand, but "1.0000" is read digit by digit
  // after a point word. A leading '-' gives a word of its own, "5-3" and "10-20" give a different
  // word between the numbers, and a hyphen between letters is kept.
  const Case cases[] = {
      {"R$ 10,50", "dez reais e cinquenta centavos "},
      {"-5", "menos cinco "},
      {"5-3", " cinco tra\xE7o tr\xEAs "},
      {"10-20", " um zero tra\xE7o dois zero "},
      {"007", "zero zero sete "},
      {"1.000", "mil  "},
      {"1.000 casas", "mil   casas"},
      {"1.0000", "um ponto zero zero zero zero "},
      {"3.14", "tr\xEAs ponto quatorze "},
      {"Sr. Silva", "senhor Silva"},
      {"sr. Silva", "senhor Silva"},
      {"Dra. Ana", "doutora Ana"},
      {"Sr.", "Sr."},  // not before a blank: a sentence end
      {"?", "interroga\xE7\xE3o"},
      {"x", "xis"},
      {"a.b", "a ponto b\xEA"},
      {"CPF", "s\xEA p\xEA \xE9" "fe"},
      {"ca\tsa\r\nla", "casala"},
      {"Ele...", "Ele... "},
      {"a - b", "a , b\xEA"},
      {"guarda-chuva", "guarda-chuva"},
      {"100%", "cem por cento "},
      {"2 + 2 = 4", "dois   mais  dois   igual  quatro "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormNormalize(c.in), c.out) << c.in;
  }
}

TEST_F(NormalizeTest, SixteenDigitsAreFifteenAndOne) {
  // Sixteen digits are more than one number is read as: the expected text is the first fifteen
  // digits, 100000000000000, in words, followed by the final 1 read alone.
  std::string out = NormNormalize("1000000000000001");
  EXPECT_EQ(out, "cem trilh\xF5" "es  um ");
}

TEST_F(NormalizeTest, OrdinalsInEveryWrittenForm) {
  // Ordinals are written either as digits followed by byte 0xBA or 0xAA, or as digits followed by
  // letters and a point. "2000\xBA" is expected as plain cardinal words, and "007\xBA" drops its
  // leading zeros.
  const Case cases[] = {
      {"1\xBA", "primeiro "},
      {"2\xAA", "segunda "},
      {"21\xBA", "vig\xE9simo primeiro "},
      {"100\xBA", "cent\xE9simo "},
      {"1999\xBA", "mil\xE9simo nongent\xE9simo nonag\xE9simo nono "},
      {"3os.", "terceiros "},
      {"5a. s\xE9rie", "quinta  s\xE9rie"},
      {"2000\xBA", "dois mil  "},
      {"007\xBA", "s\xE9timo "},
  };
  for (const Case& c : cases) EXPECT_EQ(NormNormalize(c.in), c.out) << c.in;
}

TEST(NormalizeWords, CardinalTable) {
  const std::pair<long long, const char*> cases[] = {
      {0, "zero"},
      {21, "vinte e um"},
      {101, "cento e um"},
      {115, "cento e quinze"},
      {100, "cem"},
      {1500, "mil e quinhentos"},
      {2120, "dois mil cento e vinte"},
      {1500200, "um milh\xE3o quinhentos mil e duzentos"},
      {1000000, "um milh\xE3o "},
      {2000000000, "dois bilh\xF5" "es "},
      {999999999999999, "novecentos e noventa e nove trilh\xF5" "es novecentos e noventa e nove bilh\xF5" "es novecentos e "
                        "noventa e nove milh\xF5" "es novecentos e noventa e nove mil novecentos e noventa e nove"},
  };
  for (auto [value, words] : cases) EXPECT_EQ(NormCardinalWords(value), words) << value;
}

TEST(NormalizeWords, CharacterNames) {
  EXPECT_EQ(NormCharName('C').value(), " s\xEA");
  EXPECT_EQ(NormCharName('j').value(), "jota");
  EXPECT_EQ(NormCharName('J').value(), "j\xF3ta");
  EXPECT_EQ(NormCharName('\xE1').value(), "A agudo");
  EXPECT_EQ(NormCharName('\xD7').value(), "vezes");
  EXPECT_FALSE(NormCharName('\x01').has_value());
  EXPECT_FALSE(NormCharName('\xE0' - 0x40).has_value());  // 0xA0
  // A character without a name leaves only its blanks.
  EXPECT_EQ(NormNormalize("a\x7F" "e"), "a  e");
}

// K0 to K1999 are kept and K2000 is not, so kBeloraMaxAbbreviations is 2000 and later lines are
// dropped. A lower-case query still finds an upper-case key, and a miss gives an empty string.
TEST(NormalizeAbbreviations, TableLimitAndLookup) {
  std::string text;
  for (int i = 0; i < kBeloraMaxAbbreviations + 50; ++i) text += "K" + std::to_string(i) + "=x\n";
  NormLoadAbbreviationText(text);
  EXPECT_EQ(NormAbbreviationCount(), kBeloraMaxAbbreviations);
  EXPECT_EQ(NormLookupAbbreviation("k1999"), "x");
  EXPECT_EQ(NormLookupAbbreviation("K2000"), "");
  EXPECT_FALSE(NormLoadAbbreviations("/nonexistent/portug.abr"));
}

}  // namespace
}  // namespace zentril
