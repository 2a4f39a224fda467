// The low-vision settings and the band's scrolling window.
#include "console/magnifier.h"

#include <gtest/gtest.h>

#include "console_test_util.h"

namespace zentril::testing {
namespace {

// The band is switched off after each test so its state does not reach the next.
class MagnifierTest : public ConsoleTest {
 protected:
  void TearDown() override {
    MagnifierOn(1, 0);
    ConsoleTest::TearDown();
  }
};

TEST_F(MagnifierTest, LowVisionSettings) {
  struct Case {
    const char* ini;
    int scale, letter, background, cursor;
  };
  // Missing or blank AMPLIACAO gives scale 0 (off) and the default colours 14, 6 and 3. A scale of
  // 11 or "2x" falls back to 3, while 10 is still accepted. Colours outside 0 to 15 or not numbers
  // fall back to their defaults.
  const Case cases[] = {
      {"", 0, 14, 6, 3},
      {"[BAIXAVISAO]\nAMPLIACAO=\n", 0, 14, 6, 3},
      {"[BAIXAVISAO]\nAMPLIACAO=4\nCORLETRA=15\nCORFUNDO=0\nCORCURSOR=12\n", 4, 15, 0, 12},
      {"[BAIXAVISAO]\nAMPLIACAO=11\nCORLETRA=16\nCORFUNDO=x\nCORCURSOR=-1\n", 3, 14, 6, 3},
      {"[BAIXAVISAO]\nAMPLIACAO=2x\n", 3, 14, 6, 3},
      {"[BAIXAVISAO]\nAMPLIACAO=10\n", 10, 14, 6, 3},
  };
  for (const Case& c : cases) {
    WriteSettings(c.ini);
    const LowVisionSettings s = ReadLowVisionSettings();
    EXPECT_EQ(s.scale, c.scale) << c.ini;
    EXPECT_EQ(s.letterColour, c.letter) << c.ini;
    EXPECT_EQ(s.backgroundColour, c.background) << c.ini;
    EXPECT_EQ(s.cursorColour, c.cursor) << c.ini;
  }
}

// With no scale the band stays off, yet the colours are still read. With scale 4 it is on at row 1
// and shows 80 / 4 = 20 characters.
TEST_F(MagnifierTest, StartSwitchesTheBandOnOnlyWithAScale) {
  WriteSettings("[BAIXAVISAO]\nAMPLIACAO=\nCORLETRA=9\n");
  MagnifierStart();
  EXPECT_FALSE(Magnifier().on);
  EXPECT_EQ(Magnifier().letterColour, 9);
  WriteSettings("[BAIXAVISAO]\nAMPLIACAO=4\n");
  MagnifierStart();
  EXPECT_TRUE(Magnifier().on);
  EXPECT_EQ(Magnifier().row, 1);
  EXPECT_EQ(MagnifierVisibleChars(), 20);
}

TEST_F(MagnifierTest, ShowScrollsToKeepTheCaretInside) {
  MagnifierShow("ignored while off", 3);
  EXPECT_FALSE(Magnifier().visible);

  // 80 / 8 gives a window of 10 characters.
  MagnifierOn(1, 8);  // 10 characters
  const std::string text = "0123456789abcdefghij";
  MagnifierShow(text, 4);
  EXPECT_EQ(Magnifier().shown, "0123456789");
  EXPECT_EQ(Magnifier().cursorAt, 2);  // the character before the caret
  // The caret at 15 lies past positions 1..10, so the window scrolls until the character before
  // it, position 14, is the last shown: first 5, showing positions 5..14, with cursorAt 15 - 5 - 1
  // = 9.
  MagnifierShow(text, 15);             // past the right edge: scrolls
  EXPECT_EQ(Magnifier().first, 5);
  EXPECT_EQ(Magnifier().shown, "456789abcd");
  EXPECT_EQ(Magnifier().cursorAt, 9);
  MagnifierShow(text, 12);  // inside: stays
  EXPECT_EQ(Magnifier().first, 5);
  // The caret at 3 is left of the window, so first becomes caret - 1 = 2.
  MagnifierShow(text, 3);  // left of the first: scrolls back
  EXPECT_EQ(Magnifier().first, 2);
  EXPECT_EQ(Magnifier().shown, "123456789a");
  MagnifierShow("ab", 0);  // raised to 1; padded with blanks
  EXPECT_EQ(Magnifier().first, 1);
  EXPECT_EQ(Magnifier().shown, "ab        ");
  // With the caret raised to 1 there is no character before it, hence -1.
  EXPECT_EQ(Magnifier().cursorAt, -1);
  MagnifierClear();
  EXPECT_FALSE(Magnifier().visible);
  MagnifierOn(1, 0);
  EXPECT_EQ(MagnifierVisibleChars(), 0);
}

}  // namespace
}  // namespace zentril::testing
