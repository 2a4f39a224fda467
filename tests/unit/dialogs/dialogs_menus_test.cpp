#include <gtest/gtest.h>

#include "console/crt.h"
#include "dialogs/listmenu.h"
#include "dialogs/popupmenu.h"
#include "tests/unit/dialogs/dialogs_test_util.h"

namespace zentril {
namespace {

using testing::DialogTest;
using testing::InputEnded;

class PopupTest : public DialogTest {
 protected:
  int Run(const std::vector<std::pair<std::string, std::string>>& items, int x = 5, int y = 3, int height = 4) {
    PopupCreate(x, y, 12, 3, height);
    for (const auto& [name, text] : items) PopupAdd(name, text);
    return PopupRun();
  }
};

struct PopupCase {
  const char* keys;
  int chosen;
  const char* text;
  const char* log;
};

TEST_F(PopupTest, KeysChooseAndAnnounce) {
  const std::vector<std::pair<std::string, std::string>> items = {
      {"", "Abrir"}, {"", "  banana"}, {"", "Bola"}, {"", "Copiar"}, {"", "Dado"}, {"", "Errar"}};
  const PopupCase cases[] = {
      {"<Enter>", 1, "Abrir", "speak Abrir"},
      {"<Down><Down><Enter>", 3, "Bola", "speak Abrir|speak   banana|speak Bola"},
      {"<Tab><Enter>", 2, "  banana", "speak Abrir|speak   banana"},
      {"<End><Up><Enter>", 5, "Dado", "speak Abrir|speak Errar|speak Dado"},
      // Past either end: a beep, and Enter there chooses nothing.
      {"<Up><Enter>", 0, "", "speak Abrir|beep|beep"},
      {"<End><Down><Enter>", 0, "", "speak Abrir|speak Errar|beep|beep"},
      {"<PgDn><Enter>", 0, "", "speak Abrir|beep|beep"},
      {"<Down><Esc>", 0, "", "speak Abrir|speak   banana"},
      // A letter goes to the next item beginning with it (leading blanks
      // skipped, either case); none after the current one: a beep.
      {"b<Enter>", 2, "  banana", "speak Abrir|speak   banana"},
      {"bB<Enter>", 3, "Bola", "speak Abrir|speak   banana|speak Bola"},
      {"bbb<Enter>", 0, "", "speak Abrir|speak   banana|speak Bola|beep|beep"},
      {"<Right><Enter>", 1, "Abrir", "speak Abrir|spell Abrir"},
  };
  for (const PopupCase& c : cases) {
    SCOPED_TRACE(c.keys);
    Keys(c.keys);
    EXPECT_EQ(Run(items), c.chosen);
    EXPECT_EQ(PopupChosenText, c.text);
    EXPECT_EQ(Log(), c.log);
  }
}

TEST_F(PopupTest, ScreenComesBackExactly) {
  Keys("<Down><Down><Enter>");  // first: a new input starts a new console
  Fill();
  const std::string before = Cells();
  const int x = WhereX(), y = WhereY(), attr = TextAttr;
  Run({{"", "um"}, {"", "dois"}, {"", "tres"}}, 70, 23, 3);
  EXPECT_EQ(Differs(before), "");
  EXPECT_EQ(WhereX(), x);
  EXPECT_EQ(WhereY(), y);
  EXPECT_EQ(TextAttr, attr);
}

TEST_F(PopupTest, BoxIsMovedOntoTheScreenAndScrolls) {
  // Five items asked at row 24 go up to row 21; a box wider than the room
  // left of column 80 moves left. The keys run out with the box still open.
  Keys("<Down>");
  PopupCreate(75, 24, 12, 3, 5);
  for (const char* t : {"um", "dois", "tres", "quatro", "cinco"}) PopupAdd("", t);
  EXPECT_THROW(PopupRun(), InputEnded);
  EXPECT_EQ(Row(21).substr(68), "um");
  EXPECT_EQ(Row(22).substr(68), "dois");
  EXPECT_EQ(ScreenAttr(69, 22), 0x3E);  // the current item in colour 14 on the box's colour 3
  EXPECT_EQ(ScreenAttr(69, 21), 0x3F);
  // A box of two rows scrolls to show the current item.
  Keys("<Down><Down>");
  PopupCreate(1, 1, 10, 2, 2);
  for (const char* t : {"um", "dois", "tres", "quatro"}) PopupAdd("", t);
  EXPECT_THROW(PopupRun(), InputEnded);
  EXPECT_EQ(Row(1).substr(0, 4), "dois");
  EXPECT_EQ(Row(2).substr(0, 4), "tres");
}

class ListMenuTest : public DialogTest {
 protected:
  void Make(int count, int x1 = 3, int y1 = 2, int x2 = 20, int y2 = 6) {
    ASSERT_TRUE(MenuCreate(x1, y1, x2, y2));
    for (int i = 1; i <= count; ++i) MenuAdd("item " + std::to_string(i));
  }
  void TearDown() override {
    MenuFree();
    DialogTest::TearDown();
  }
};

struct MenuCase {
  const char* keys;
  int start;
  int item;
  int key;
  int code;
  bool chosen;
  const char* marks;  // one character per item: x marked
  const char* log;
};

TEST_F(ListMenuTest, KeysMoveMarkAndEnd) {
  const MenuCase cases[] = {
      {"<Enter>", 1, 1, 13, 0, true, "......", "speak item 1"},
      {"<Down><Down><Enter>", 1, 3, 13, 0, true, "......", "speak item 1|speak item 2|speak item 3"},
      {"<Enter>", 4, 4, 13, 0, true, "......", "speak item 4"},
      {"<Up><Esc>", 1, 0, 27, 0, false, "......", "speak item 1|beep"},
      {"<End><Down>x", 1, 7, 'x', 0, false, "......", "speak item 1|beep|speak item 6|beep"},
      {"<Home><PgDn><F1>", 3, 7, 0, 59, false, "......", "speak item 3|beep|speak item 1|beep"},
      {"<Left>", 2, 2, 0, 75, true, "......", "speak item 2"},
      {"<C-F5>", 2, 2, 0, 98, true, "......", "speak item 2"},
      // Marks: Space toggles, + and - set, * and / all; a marked item beeps first.
      {" <Down>+<Down> -<Enter>", 1, 3, 13, 0, true, "xx....",
       "speak item 1|beep|speak item 1|speak item 2|beep|speak item 2|speak item 3|beep|speak item 3|speak item 3"},
      {"*<Up>/<Enter>", 2, 1, 13, 0, true, "......", "speak item 2|beep|speak item 2|beep|speak item 1|speak item 1"},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.keys);
    Make(6);
    Keys(c.keys);
    const MenuResult r = MenuRun(c.start, true);
    EXPECT_EQ(r.item, c.item);
    EXPECT_EQ(r.key, c.key);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.chosen, c.chosen);
    std::string marks;
    for (int i = 1; i <= 6; ++i) marks += MenuItem(i).marked ? 'x' : '.';
    EXPECT_EQ(marks, c.marks);
    EXPECT_EQ(Log(), c.log);
  }
}

TEST_F(ListMenuTest, DrawsInItsWindowWithColoursAndScrolls) {
  Keys(" <Down> <Down><Down><Down><Enter>");
  TextAttr = 0x17;
  Make(8);
  const MenuResult r = MenuRun(4, false);
  EXPECT_EQ(r.item, 8);
  // The window (rows 2 to 6) shows items 4 to 8; the current one in colour
  // 14, marked ones in colour 2, on the background in force.
  EXPECT_EQ(Row(2).substr(2), "item 4");
  EXPECT_EQ(Row(6).substr(2), "item 8");
  EXPECT_EQ(ScreenAttr(3, 6), 0x1E);
  EXPECT_EQ(ScreenAttr(3, 2), 0x12);
  EXPECT_EQ(ScreenAttr(20, 3), 0x12);  // padded to the window's width
  EXPECT_EQ(ScreenAttr(3, 4), 0x17);
  EXPECT_NE(ScreenAttr(21, 3), 0x12);
  EXPECT_EQ(WhereY(), 6);
  EXPECT_EQ(MenuItem(8).text, "item 8");
  EXPECT_EQ(MenuItem(9).text, "");
  EXPECT_EQ(MenuItem(0).marked, false);
}

TEST_F(ListMenuTest, EraseGivesBackTheScreenAndClipsToIt) {
  Keys("<PgDn><PgDn><Enter>");
  Fill();
  const std::string before = Cells();
  // A window reaching past the screen is cut to it.
  Make(40, 70, 20, 95, 40);
  EXPECT_EQ(MenuRun(1, true).item, 21);
  EXPECT_EQ(Row(25).substr(69), "item 21");
  MenuErase();
  EXPECT_EQ(Differs(before), "");
  EXPECT_FALSE(MenuCreate(81, 1, 90, 5));
  EXPECT_FALSE(MenuCreate(5, 5, 4, 5));
}

TEST_F(ListMenuTest, TenThousandItems) {
  Make(10000, 1, 1, 40, 20);
  Keys("<End><Up><PgUp><Enter>");
  const MenuResult r = MenuRun(1, true);
  EXPECT_EQ(r.item, 9989);
  EXPECT_EQ(Row(20), "item 10000");
  EXPECT_EQ(Row(10), "item 9990");
  EXPECT_EQ(Log(), "speak item 1|beep|speak item 10000|speak item 9999|speak item 9989");
}

}  // namespace
}  // namespace zentril
