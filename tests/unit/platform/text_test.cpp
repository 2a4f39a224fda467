#include "platform/text.h"

#include <gtest/gtest.h>

namespace zentril {
namespace {

TEST(Text, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = Cp1252ToUtf8(all);
  EXPECT_TRUE(IsValidUtf8(utf8));
  EXPECT_EQ(Utf8ToCp1252(utf8), all);
}

TEST(Text, KnownCharacters) {
  EXPECT_EQ(Cp1252ToUtf8("a\xE7\xE3o \x80 \x93x\x94"), "a\xC3\xA7\xC3\xA3o \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D");
  EXPECT_EQ(Cp1252ToUnicode(0x81), U'\u0081');  // unassigned: its C1 neighbour
  EXPECT_EQ(UnicodeToCp1252(U'\u20AC'), 0x80);
  EXPECT_EQ(UnicodeToCp1252(U'\u4E2D'), -1);
}

TEST(Text, Utf8ThatWindows1252LacksOrThatIsMalformedBecomesQuestionMarks) {
  EXPECT_EQ(Utf8ToCp1252("\xE4\xB8\xAD!"), "?!");         // CJK
  EXPECT_EQ(Utf8ToCp1252("a\xC3"), "a?");                  // cut short
  EXPECT_EQ(Utf8ToCp1252("\xC0\xAF"), "??");               // overlong
  EXPECT_EQ(Utf8ToCp1252("\xED\xA0\x80z"), "???z");        // surrogate
  EXPECT_EQ(Utf8ToCp1252("\xF0\x9F\x98\x80"), "?");        // emoji
}

TEST(Text, ValidityChecks) {
  EXPECT_TRUE(IsValidUtf8("plain ascii"));
  EXPECT_FALSE(IsValidUtf8("caf\xE9"));
  EXPECT_FALSE(LooksLikeUtf8("plain ascii"));  // nothing to convert
  EXPECT_TRUE(LooksLikeUtf8("caf\xC3\xA9"));
  EXPECT_FALSE(LooksLikeUtf8("caf\xE9"));
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
}

TEST(Text, TextFilesAreUtf8WhenValidWithNonAsciiElseWindows1252) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {
      {"a\xC3\xA7\xC3\xA3o\r\n", "a\xE7\xE3o\r\n"},               // UTF-8 from a Linux program
      {"a\xE7\xE3o\r\n", "a\xE7\xE3o\r\n"},                         // Windows-1252 stays
      {"\xEF\xBB\xBFol\xC3\xA1", "ol\xE1"},                         // byte-order mark dropped
      {"\xEF\xBB\xBFplain", "plain"},                                // mark before ASCII only
      {"\xEF\xBB\xBF" "caf\xE9", "caf\xE9"},                         // mark, then Windows-1252
      {"\xE2\x82\xAC \xE4\xB8\xAD", "\x80 ?"},                     // euro sign; CJK has no byte
      {"\xC3\xA9 and \xE9", "\xC3\xA9 and \xE9"},                   // one bad sequence: all Windows-1252
      {"x\xEF\xBB\xBF", "x?"},                                       // a mark inside is a character
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeTextFile(c.bytes), c.text) << c.bytes;
}

TEST(Text, CaseFolding) {
  EXPECT_TRUE(EqualsIgnoreCase("Rel\xE1t\xF3rio", "REL\xC1T\xD3RIO"));
  EXPECT_TRUE(EqualsIgnoreCase("\x9A\xFF", "\x8A\x9F"));
  EXPECT_FALSE(EqualsIgnoreCase("\xF7", "\xD7"));  // division sign is no letter
  EXPECT_FALSE(EqualsIgnoreCase("ab", "abc"));
}

}  // namespace
}  // namespace zentril
