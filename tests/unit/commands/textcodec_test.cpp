// The text transformations behind CONVERTE, SUBSTITUI and the counter
// arithmetic of SOMA and SUBTRAI.
#include "commands/textcodec.h"

#include <gtest/gtest.h>

#include <string>

namespace zentril {
namespace {

TEST(UrlCodec, EncodesReservedAndHighBytes) {
  EXPECT_EQ(UrlEncode("a b"), "a%20b");
  EXPECT_EQ(UrlEncode("\xE9"), "%E9");
  EXPECT_EQ(UrlEncode("\"%<>[\\]^_`{|}~"), "%22%25%3C%3E%5B%5C%5D%5E%5F%60%7B%7C%7D%7E");
  EXPECT_EQ(UrlEncode("az-09.+/?=&"), "az-09.+/?=&");
}

struct DecodeCase {
  const char* in;
  std::string out;
};

TEST(UrlCodec, DecodesEscapesSoftBreaksAndCutsAtTheEnd) {
  const DecodeCase cases[] = {
      {"a%20b", "a b"},  {"%e9%E9", "\xE9\xE9"}, {"a+b", "a+b"},      {"%4", ""},
      {"ab%", "ab"},     {"ab%4", "ab"},         {"%zzx", "%zzx"},    {"a%\r\nb", "ab"},
      {"a%\n\rb", "ab"}, {"a%\rbc", "abc"},      {"a%\nbc", "abc"},   {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlDecode(c.in), c.out) << c.in;
}

TEST(QpCodec, RoundTripsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string encoded = QpEncode(all);
  for (const char c : encoded) EXPECT_TRUE(c >= 32 && c < 127) << static_cast<int>(c);
  EXPECT_EQ(QpDecode(encoded + "  "), all + "  ");
  EXPECT_EQ(QpEncode("a=b \x7F"), "a=3Db =7F");
  EXPECT_EQ(QpDecode("linha=\r\nsegue"), "linhasegue");
}

TEST(Base64Codec, MatchesTheStandardAlphabet) {
  const DecodeCase cases[] = {{"", ""}, {"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9v", "foo"}, {"Zm9vYmFy", "foobar"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.out), c.in);
    EXPECT_EQ(Base64Decode(c.in), c.out);
  }
  EXPECT_EQ(Base64Encode("\xFF\xFE"), "//4=");
  // Outside the alphabet is skipped; two or three left over give one or two bytes.
  EXPECT_EQ(Base64Decode("Zm\r\n9v!Zg"), "foof");
  EXPECT_EQ(Base64Decode("Zm9"), "fo");
  EXPECT_EQ(Base64Decode("Z"), "");
}

TEST(SubstituteFromRight, ScansFromTheRightOverInsertedText) {
  struct Case {
    const char *text, *from, *to, *out;
  } cases[] = {
      {"aaa", "aa", "b", "ab"},   {"abc", "", "-", "-a-b-c-"}, {"", "", "x", "x"},
      {"abc", "abcd", "x", "abc"}, {"aab", "ab", "a", "aa"},     {"a.b.c", ".", "", "abc"},
      {"xx", "x", "xx", "xxxx"},   {"AbA", "a", "z", "AbA"},
  };
  for (const auto& c : cases) EXPECT_EQ(SubstituteFromRight(c.text, c.from, c.to).value(), c.out) << c.text;
}

// The rule stated plainly: a window of the old text's width moves from the
// right end to the left one place at a time over the text as it is then,
// replacing wherever it matches.
std::string substituteSlowly(std::string text, const std::string& from, const std::string& to) {
  if (from.size() > text.size()) return text;
  for (size_t p = text.size() - from.size() + 1; p-- > 0;) {
    if (p + from.size() <= text.size() && text.compare(p, from.size(), from) == 0) text.replace(p, from.size(), to);
  }
  return text;
}

TEST(SubstituteFromRight, AgreesWithTheWindowRuleOnEverySmallCase) {
  // Every text of up to 8 letters over {a, b}, against patterns and
  // replacements that overlap, grow, shrink and recreate the pattern.
  const std::string froms[] = {"a", "b", "aa", "ab", "ba", "aba", "aab", "bbb"};
  const std::string tos[] = {"", "a", "b", "aa", "ab", "ba", "xab", "abab"};
  for (int len = 0; len <= 8; ++len) {
    for (int bits = 0; bits < (1 << len); ++bits) {
      std::string text;
      for (int i = 0; i < len; ++i) text.push_back((bits >> i) & 1 ? 'b' : 'a');
      for (const auto& from : froms)
        for (const auto& to : tos)
          ASSERT_EQ(SubstituteFromRight(text, from, to).value(), substituteSlowly(text, from, to))
              << text << " " << from << " -> " << to;
    }
  }
}

TEST(SubstituteFromRight, RefusesResultsPastTheLimit) {
  const std::string big(1 << 20, 'a');
  EXPECT_FALSE(SubstituteFromRight(big, "", std::string(1024, 'b')).has_value());
}

TEST(CounterAdd, CarriesAndBorrowsWithinTheDigits) {
  struct Case {
    const char* text;
    int amount, sign;
    const char* out;
  } cases[] = {
      {"A0099", 1, 1, "A0100"}, {"Z999", 1, 1, "Z000"},   {"Z000", 1, -1, "Z999"}, {"A12", 0, 1, "A12"},
      {"A12", -3, 1, "A09"},    {"A12", -3, -1, "A15"},   {"ab", 5, 1, "ab"},      {"", 5, 1, ""},
      {"x5y", 1, 1, "x5y"},     {"N01", 2147483647, 1, "N48"},
  };
  for (const auto& c : cases) EXPECT_EQ(CounterAdd(c.text, c.amount, c.sign), c.out) << c.text;
  EXPECT_EQ(CounterAdd("N00", -2147483647 - 1, 1), "N52");
}

}  // namespace
}  // namespace zentril
