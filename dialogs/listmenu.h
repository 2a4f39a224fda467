// The list menu: a scrolling list of items in a window of the screen,
// where items can be marked. It keeps its items and marks between runs, so
// a caller can run it again from any item; MenuErase puts back what the
// window covered and MenuFree lets the items go.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zentril {

// The window, cut to the screen; false (and no menu) when nothing of it is
// on the screen.
bool MenuCreate(int x1, int y1, int x2, int y2);
// Items beyond kMenuMaxItems are dropped (false).
constexpr int kMenuMaxItems = 60000;
bool MenuAdd(std::string_view text);
int MenuCount();

struct MenuResult {
  int item = 0;        // 1 for the first; 0 before the first, count + 1 past the last
  uint8_t key = 0;     // the normal key that ended the menu, 0 for an extended one
  uint8_t code = 0;    // the extended key's code
  bool chosen = false; // item lies within 1 .. count
};
// Runs from item `start`; `speak` false draws the first time without
// speaking (every later move speaks).
MenuResult MenuRun(int start, bool speak);

struct MenuEntry {
  std::string text;
  bool marked = false;
};
// Item n (1-based); the empty text, unmarked, outside the list.
MenuEntry MenuItem(int n);
void MenuErase();
void MenuFree();

}  // namespace zentril
