/*
 * Checks the console's screen model and its settings, from start-up colours and the cursor through
 * writing, wrapping, scrolling, control bytes, text windows, colours, the title, the key queue,
 * the screen dump, the transcript, the clipboard and the exit path, then how video settings and
 * colour maps are read. Each fixture test gets a fresh console on a recording back end, so
 * transcript_ and bells_ show what reached the back end. The fixture's settings give background 1
 * and letter colour 14, which is why 0x1E recurs as the untouched attribute.
 */
#include "console/crt.h"

#include <gtest/gtest.h>

#include "console/videosettings.h"
#include "platform/clock.h"
#include "tests/unit/console/console_test_util.h"

namespace zentril {
namespace {

using testing::ConsoleTest;

// Background 1 in the high nibble and letter 14 in the low one give 0x10 | 0x0E = 0x1E, and
// positions count from 1.
TEST_F(ConsoleTest, StartsBlankWithTheConfiguredColours) {
  EXPECT_EQ(TextAttr, 0x1E);
  EXPECT_EQ(ScreenChar(1, 1), ' ');
  EXPECT_EQ(ScreenAttr(80, 25), 0x1E);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
}

// The 81st character wraps, so 'b' lands at column 1 of row 2 and the cursor moves on to column 2.
TEST_F(ConsoleTest, WrapsAtTheWindowWidth) {
  WriteBuf(std::string(80, 'a') + "b");
  EXPECT_EQ(ScreenChar(80, 1), 'a');
  EXPECT_EQ(ScreenChar(1, 2), 'b');
  EXPECT_EQ(WhereX(), 2);
  EXPECT_EQ(WhereY(), 2);

  // Exactly 80 leaves the cursor waiting at the end of the row.
  ClrScr();
  WriteBuf(std::string(80, 'c'));
  EXPECT_EQ(WhereY(), 1);
  WriteBuf("\r\n");
  EXPECT_EQ(WhereY(), 2);
}

// Rows 1 to 25 are full, so the last line feed scrolls everything up one row; only the new blank
// bottom row takes the current attribute 0x40.
TEST_F(ConsoleTest, LineFeedOnTheLastRowScrollsTheWindow) {
  for (int i = 1; i <= 25; ++i) {
    WriteBuf("line " + std::to_string(i));
    if (i < 25) WriteBuf("\r\n");
  }
  TextAttr = 0x40;
  WriteBuf("\n");
  EXPECT_EQ(Row(1), "line 2");
  EXPECT_EQ(Row(24), "line 25");
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(ScreenAttr(1, 25), 0x40);
  EXPECT_EQ(ScreenAttr(1, 24), 0x1E);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 25);
}

TEST_F(ConsoleTest, ControlBytes) {
  WriteBuf("ab\tc");
  EXPECT_EQ(Row(1), "abc");  // the tab changed nothing
  EXPECT_EQ(WhereX(), 4);
  WriteBuf("\b");
  EXPECT_EQ(Row(1), "ab");
  EXPECT_EQ(WhereX(), 3);
  WriteBuf("\rX");
  EXPECT_EQ(Row(1), "Xb");
  // \x01 and \x1b leave column 1 alone, so only \x7f is written there, and the cursor ends at
  // column 2.
  WriteBuf("\r\b\b\x01\x1b\x7f");  // backspace in column 1 does nothing
  EXPECT_EQ(WhereX(), 2);
  EXPECT_EQ(Row(1), "\x7f" "b");  // 127 is stored like any character
  EXPECT_EQ(bells_, 0);
  // A bell byte draws nothing; it reaches the back end's Bell, which counts it in bells_.
  WriteBuf("\a");
  EXPECT_EQ(bells_, 1);
}

TEST_F(ConsoleTest, GotoXYClampsToTheWindow) {
  GotoXY(200, 200);
  EXPECT_EQ(WhereX(), 80);
  EXPECT_EQ(WhereY(), 25);
  GotoXY(-5, 0);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  // This window is 10 columns by 5 rows, so clamping inside it gives column 10 and row 5, relative
  // to the window.
  Window(11, 6, 20, 10);
  GotoXY(200, 200);
  EXPECT_EQ(WhereX(), 10);
  EXPECT_EQ(WhereY(), 5);
}

TEST_F(ConsoleTest, TextWindowConfinesWritingScrollingAndClearing) {
  WriteBuf("outside");
  Window(11, 6, 15, 7);
  EXPECT_EQ(WhereX(), 1);
  WriteBuf("abcdefgh\r\nxy\r\n");  // wraps after 5, scrolls at row 2
  // In the 5-by-2 window "abcde" fills row 1 and "fgh" wraps to row 2. Each later line feed on row
  // 2 scrolls, so "xy" ends on row 1 and row 2 is blank.
  EXPECT_EQ(ScreenChar(1, 1), 'x');  // relative to the window
  EXPECT_EQ(ScreenChar(1, 2), ' ');
  TextAttr = 0x07;
  ClrScr();
  EXPECT_EQ(ScreenAttr(5, 2), 0x07);
  EXPECT_EQ(ScreenChar(6, 1), 0);  // outside the window
  Window(1, 1, 80, 25);
  // Back on the full screen, only columns 11 to 15 of row 6 carry the cleared attribute, and
  // columns 10 and 16 keep 0x1E.
  EXPECT_EQ(ScreenAttr(10, 6), 0x1E);
  EXPECT_EQ(ScreenAttr(11, 6), 0x07);
  EXPECT_EQ(ScreenAttr(16, 6), 0x1E);
  EXPECT_EQ(Row(1), "outside");

  // Rectangles outside the screen or upside down are ignored.
  Window(5, 5, 81, 10);
  Window(5, 5, 4, 10);
  Window(0, 1, 10, 10);
  // WindMin and WindMax count from 0, so these values mean the full 80-by-25 screen is still the
  // window.
  EXPECT_EQ(WindMin.x, 0);
  EXPECT_EQ(WindMax.x, 79);
  EXPECT_EQ(WindMax.y, 24);
}

TEST_F(ConsoleTest, WindowSetDirectlyOutsideTheScreenIsKeptInside) {
  WindMin = {-3, 20};
  WindMax = {200, 500};
  WriteBuf(std::string(300, 'z') + "\n\n\n\n\n\n\n");
  GotoXY(300, 300);
  ClrEol();
  // The out-of-range window is read as columns 1 to 80 and screen rows 21 to 25, so the clamped
  // cursor reports column 80 and window row 5.
  EXPECT_EQ(WhereX(), 80);
  EXPECT_EQ(WhereY(), 5);
  WindMin = {0, 0};
  WindMax = {79, 24};
}

TEST_F(ConsoleTest, ClearToEndOfLine) {
  WriteBuf("abcdef");
  GotoXY(3, 1);
  TextAttr = 0x20;
  // Clearing runs from the cursor column to column 80 with the current attribute, and the cursor
  // stays where it was.
  ClrEol();
  EXPECT_EQ(Row(1), "ab");
  EXPECT_EQ(ScreenAttr(2, 1), 0x1E);
  EXPECT_EQ(ScreenAttr(3, 1), 0x20);
  EXPECT_EQ(ScreenAttr(80, 1), 0x20);
  EXPECT_EQ(WhereX(), 3);
}

TEST_F(ConsoleTest, Colours) {
  // TextColor replaces the low nibble (0x1E becomes 0x14) and TextBackground the high one (0x24).
  // TextColor(0x35) keeps only 5 and gives 0x25.
  TextColor(4);
  EXPECT_EQ(TextAttr, 0x14);
  TextBackground(2);
  EXPECT_EQ(TextAttr, 0x24);
  TextColor(0x35);
  EXPECT_EQ(TextAttr, 0x25);
  TextBackground(17);  // kept to a byte
  EXPECT_EQ(TextAttr, 0x15);
}

// A lower-case section and key with "sim" still switch fixed colours on, which pins the attribute
// at 0x0F.
class FixedColoursTest : public ConsoleTest {
  std::string Settings() const override { return "[video]\ncoresfixas=sim\n"; }
};

TEST_F(FixedColoursTest, ColoursDoNotChange) {
  EXPECT_EQ(TextAttr, 0x0F);
  TextColor(4);
  TextBackground(1);
  EXPECT_EQ(TextAttr, 0x0F);
}

TEST_F(ConsoleTest, TitleIsTrimmedAndCut) {
  // Blanks at both ends are dropped, and a title over 140 characters is cut to 140 followed by
  // "...", while exactly 140 is kept whole.
  SetConsoleTitle("  ZENTRIL  ");
  EXPECT_EQ(ConsoleTitle(), "ZENTRIL");
  SetConsoleTitle(std::string(150, 'x'));
  EXPECT_EQ(ConsoleTitle(), std::string(140, 'x') + "...");
  SetConsoleTitle(std::string(140, 'y'));
  EXPECT_EQ(ConsoleTitle(), std::string(140, 'y'));
}

TEST_F(ConsoleTest, KeyQueue) {
  EXPECT_EQ(PeekKeys(), std::make_pair(uint8_t{0}, uint8_t{0}));
  PushKey('a');
  EXPECT_EQ(PeekKeys(), std::make_pair(uint8_t{'a'}, uint8_t{0}));
  // An extended key reads as a 0 and then its code, and LastKeyModifiers reports Shift only after
  // that code is read.
  PushExtendedKey(key::End, kModShift);
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(LastKeyModifiers(), 0);
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), key::End);
  EXPECT_EQ(LastKeyModifiers(), kModShift);
  EXPECT_FALSE(KeyPressed());
}

TEST_F(ConsoleTest, FullQueueDropsKeys) {
  // The queue holds 64 bytes, so after 63 plain keys the two-byte F5 is refused while one more
  // plain key still fits.
  for (int i = 0; i < 63; ++i) PushKey('k');
  PushExtendedKey(key::F5);  // needs two free entries
  PushKey('z');              // the 64th byte fits
  PushKey('!');              // dropped
  int count = 0;
  uint8_t last = 0;
  while (KeyQueued()) {
    last = ReadKey();
    ++count;
  }
  EXPECT_EQ(count, 64);
  EXPECT_EQ(last, 'z');
}

TEST_F(ConsoleTest, APlainKeyIsTakenFromBehindKeysTypedAhead) {
  PushKey('x');
  PushExtendedKey(key::Esc);  // an extended key whose code is Esc's is not Esc
  PushKey(key::Esc);
  PushKey('y');
  // Only a plain Esc is taken. The extended key's 0 and code stay queued, and so does everything
  // else in order.
  EXPECT_TRUE(TakeQueuedKey(key::Esc));
  EXPECT_FALSE(TakeQueuedKey(key::Esc));
  EXPECT_EQ(ReadKey(), 'x');
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), key::Esc);
  EXPECT_EQ(ReadKey(), 'y');
  EXPECT_FALSE(KeyPressed());
}

TEST_F(ConsoleTest, InterruptKeyIsTakenFromAnywhereInTheQueue) {
  EXPECT_FALSE(TakeInterruptKey());
  PushKey('a');
  // The interrupt is extended code 105. Taking it leaves 'a' and the plain 105 queued.
  PushExtendedKey(105);
  PushKey(105);  // a plain 'i' is no interrupt
  EXPECT_TRUE(TakeInterruptKey());
  EXPECT_FALSE(TakeInterruptKey());
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ReadKey(), 105);
  EXPECT_FALSE(KeyQueued());
}

TEST_F(ConsoleTest, ScreenDumpTrimsAndConvertsToUtf8) {
  // Each of the 25 rows loses its trailing blanks and ends with a line feed, and the single-byte ç
  // and ã become two-byte UTF-8.
  WriteBuf("a\xE7\xE3o   \r\n\r\n  x ");
  const std::string dump = ScreenDumpText();
  EXPECT_EQ(dump.substr(0, 13), "a\xC3\xA7\xC3\xA3o\n\n  x\n\n");
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 25);
}

TEST_F(ConsoleTest, TranscriptHasTheWrittenCharactersAndLineFeedsOnly) {
  WriteBuf("ab\r\ncd");
  GotoXY(1, 1);
  WriteBuf("\bX\t\a");
  ClrScr();
  // Backspace, tab, bell, cursor moves and clears add nothing. Only written characters and line
  // feeds reach the transcript.
  EXPECT_EQ(transcript_, "ab\ncdX");
  {
    // While a TranscriptPause is alive, writes still reach the screen but not the transcript, and
    // TranscriptWrite adds text directly.
    TranscriptPause pause;
    WriteBuf("hidden");
  }
  TranscriptWrite("shown");
  EXPECT_EQ(transcript_, "ab\ncdXshown");
}

TEST_F(ConsoleTest, ClipboardKeepsTextUpToItsFirstZero) {
  CopyToClipboard(std::string_view("abc\0def", 7));
  EXPECT_EQ(PasteFromClipboard(), "abc");
  EXPECT_TRUE(CopyBytesToClipboard("x\r\ny"));
  EXPECT_EQ(PasteFromClipboard(), "x\r\ny");
}

TEST_F(ConsoleTest, DateAndTimeAreInRange) {
  const DateParts d = GetDate();
  const TimeParts t = GetTime();
  EXPECT_GE(d.year, 2024);
  EXPECT_TRUE(d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31);
  EXPECT_TRUE(d.dayOfWeek >= 0 && d.dayOfWeek <= 6);
  EXPECT_TRUE(t.hour >= 0 && t.hour < 24 && t.minute < 60 && t.second < 61);
  EXPECT_TRUE(t.hundredths >= 0 && t.hundredths < 100);
}

TEST_F(ConsoleTest, DoneConsoleEndsWithTheStatusAndWritesTheDump) {
  const std::string dump = dir_ + "/dump.txt";
  // EXPECT_EXIT runs the block in a child process, so the setenv and the exit leave this process
  // alone, and the dump is read here afterwards.
  EXPECT_EXIT(
      {
        ::setenv("ZENTRIL_SCREEN_DUMP", dump.c_str(), 1);
        WriteBuf("bye  ");
        SetExitStatus(7);
        DoneConsole();
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(testing::ReadFile(dump).substr(0, 4), "bye\n");
}

struct ColourMapCase {
  const char* text;
  std::array<int, 4> first;
  int last;
};

TEST(VideoSettings, ColourMap) {
  // Entries are read in order until one fails to parse whole. Later entries keep the identity
  // mapping, and a value above 15 such as 20 is stored as it is.
  const ColourMapCase cases[] = {
      {"0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15", {0, 1, 2, 3}, 15},
      {"7,6", {7, 6, 2, 3}, 15},         // entries not given keep their identity
      {"1,2x,9", {1, 2, 2, 3}, 15},      // "2x" is stored as 2 and ends the list
      {"1, 5,9", {1, 0, 2, 3}, 15},      // a blank after the comma: 0, end
      {"3 ,4", {3, 1, 2, 3}, 15},        // a blank after the number ends it too
      {"", {0, 1, 2, 3}, 15},            // empty: entry 0 becomes 0
      {"9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,20,1", {9, 9, 9, 9}, 20},
  };
  for (const auto& c : cases) {
    const auto map = ParseColourMap(c.text);
    EXPECT_EQ(std::vector<int>(map.begin(), map.begin() + 4), std::vector<int>(c.first.begin(), c.first.end()))
        << c.text;
    EXPECT_EQ(map[15], c.last) << c.text;
  }
  EXPECT_EQ(PaletteRgb(5), 0x8E008Eu);
  EXPECT_EQ(PaletteRgb(6), 0x442222u);
  // Index 16 lies past the palette and gives 0.
  EXPECT_EQ(PaletteRgb(16), 0u);
}

TEST(VideoSettings, AttributeAndModes) {
  const testing::TempFolder folder("video");
  const std::string ini = folder / "v.ini";
  // Each call rewrites the file and reloads the settings before reading it, so the cases do not
  // leak into one another.
  auto read = [&](const std::string& text) {
    std::ofstream(ini, std::ios::trunc) << text;
    ReloadSettings();
    return ReadVideoSettings(ini);
  };
  // An absent CORLETRA gives 0x0F, an empty one gives 7, "12 " gives 12 and "1a" gives 1, so that
  // case is 0x1C.
  EXPECT_EQ(read("").textAttr, 0x0F);
  EXPECT_EQ(read("[VIDEO]\nCORLETRA=\n").textAttr, 0x07);  // present but empty
  EXPECT_EQ(read("[VIDEO]\nCORFUNDO=1a\nCORLETRA=12 \n").textAttr, 0x1C);
  EXPECT_EQ(read("[VIDEO]\nCORFUNDO=\nCORLETRA=x\n").textAttr, 0x00);
  EXPECT_EQ(read("[BRAILLE]\nMODO=2\n").brailleMode, 2);
  EXPECT_EQ(read("[BRAILLE]\nMODO=1\n").brailleMode, 1);
  const VideoSettings v = read("[VIDEO]\nLENTO=Sim\nCORESFIXAS=nao\n");
  EXPECT_TRUE(v.slowScroll);
  EXPECT_FALSE(v.coloursFixed);
}

}  // namespace
}  // namespace zentril
