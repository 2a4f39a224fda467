// Keys: Down and Tab next, Up previous, PgDn and PgUp ten, Home and End
// the ends (with a beep); Space toggles the mark, "+" marks, "-" unmarks,
// "*" marks all, "/" unmarks all; any other normal key, F1 to F12, Left,
// Right and the Ctrl+F keys end the menu and are handed to the caller.
#include "dialogs/listmenu.h"

#include <algorithm>
#include <vector>

#include "console/crt.h"
#include "console/magnifier.h"
#include "console/review.h"
#include "dialogs/window.h"
#include "platform/keycodes.h"
#include "speech/speech.h"

namespace zentril {

namespace {

// One menu lives at a time, held by TheMenu and shared by every Menu call. `texts` and `marks` are
// parallel: MenuAdd grows both together, and Draw and MenuRun index `marks` by item index without
// checking its length.
struct ListMenu {
  bool exists = false;
  int x1 = 1, y1 = 1, x2 = 1, y2 = 1;
  std::vector<std::string> texts;
  std::vector<uint8_t> marks;
  int current = 0;  // 0-based; -1 before the first
  // `first` is the index of the item on the window's top row. MenuRun moves it so that `current`
  // stays within first .. first + Rows() - 1.
  int first = 0;
  // These are the cells the window covered, taken by MenuCreate and put back by MenuErase.
  SavedRegion saved;
  int Rows() const { return y2 - y1 + 1; }
  int Width() const { return x2 - x1 + 1; }
  int Count() const { return static_cast<int>(texts.size()); }
};

ListMenu& TheMenu() {
  static ListMenu menu;
  return menu;
}

// Every row of the window is painted, and rows past the last item come out as blanks. The
// background is the high nibble of `attr`. The current item is drawn in colour 14, marked items in
// colour 2, and the rest in the low nibble of `attr`.
void Draw(ListMenu& m, uint8_t attr, bool speak) {
  for (int i = 0; i < m.Rows(); ++i) {
    const int n = m.first + i;
    uint8_t fg = attr & 0x0F;
    std::string text;
    if (n >= 0 && n < m.Count()) {
      text = m.texts[static_cast<size_t>(n)];
      if (n == m.current) fg = 14;
      else if (m.marks[static_cast<size_t>(n)]) fg = 2;
    }
    PutText(m.x1, m.y1 + i, Padded(text, m.Width()), static_cast<uint8_t>((attr & 0xF0) | fg));
  }
  if (speak && m.current >= 0 && m.current < m.Count()) {
    // A marked item beeps before it is spoken, so the mark is heard.
    if (m.marks[static_cast<size_t>(m.current)]) Beep();
    const std::string& text = m.texts[static_cast<size_t>(m.current)];
    MagnifierShow(text, 1);
    Speak(text);
  }
  // When `current` is -1 the difference is negative, so the cursor sits on the window's top row.
  PutCursor(m.x1, m.y1 + std::max(m.current - m.first, 0));
}

// Any extended key that is neither listed here nor handled in MenuRun leaves the menu running and
// the item where it was.
bool EndsMenu(uint8_t code) {
  return (code >= key::F1 && code <= key::F10) || code == key::F11 || code == key::F12 || code == key::Left ||
         code == key::Right || (code >= key::CtrlF1 && code <= key::CtrlF12);
}

}  // namespace

bool MenuCreate(int x1, int y1, int x2, int y2) {
  ListMenu& m = TheMenu();
  // The earlier window's cells are dropped, not put back; only MenuErase puts them back.
  m.saved.Discard();
  m.texts.clear();
  m.marks.clear();
  m.current = 0;
  m.first = 0;
  // The window is cut to the screen. For example, MenuCreate(0, 3, 100, 30) gives 1, 3 ..
  // ScreenCols, ScreenRows.
  m.x1 = std::max(x1, 1);
  m.y1 = std::max(y1, 1);
  m.x2 = std::min(x2, ScreenCols);
  m.y2 = std::min(y2, ScreenRows);
  m.exists = m.x1 <= m.x2 && m.y1 <= m.y2;
  if (m.exists) {
    WholeScreen whole;
    m.saved = SavedRegion(m.x1, m.y1, m.x2, m.y2);
  }
  return m.exists;
}

bool MenuAdd(std::string_view text) {
  ListMenu& m = TheMenu();
  if (m.Count() >= kMenuMaxItems) return false;
  m.texts.emplace_back(text);
  m.marks.push_back(0);
  return true;
}

int MenuCount() { return TheMenu().Count(); }

MenuResult MenuRun(int start, bool speak) {
  ListMenu& m = TheMenu();
  MenuResult r;
  if (!m.exists) return r;
  WholeScreen whole;
  const uint8_t attr = TextAttr;
  const int count = m.Count();
  // `start` is 1-based, so 0 starts before the first item.
  m.current = start - 1;
  for (bool firstPass = true;; firstPass = false) {
    if (m.current < m.first) m.first = m.current;
    // This scrolls so that `current` is in view. For example, with 10 rows, first 0 and current
    // 12, first becomes 12 - 10 + 1 = 3.
    if (m.current > m.first + m.Rows() - 1) m.first = m.current - m.Rows() + 1;
    m.current = std::max(m.current, -1);
    m.first = std::max(m.first, 0);
    Draw(m, attr, speak || !firstPass);
    const DialogKey k = ReadDialogKey();
    // This is taken before the key is applied, so the mark keys act on the item that was shown.
    const bool onItem = m.current >= 0 && m.current < count;
    bool ends = false;
    if (IsReviewKey(k.code, k.extended, k.modifiers)) {
      ReviewScreen();
    } else if (!k.extended) {
      switch (k.code) {
        case ' ': if (onItem) m.marks[static_cast<size_t>(m.current)] ^= 1; break;
        case '+': if (onItem) m.marks[static_cast<size_t>(m.current)] = 1; break;
        case '-': if (onItem) m.marks[static_cast<size_t>(m.current)] = 0; break;
        case '*': std::fill(m.marks.begin(), m.marks.end(), 1); break;
        case '/': std::fill(m.marks.begin(), m.marks.end(), 0); break;
        case key::Tab: ++m.current; break;
        // Every other normal key, Enter and Esc among them, ends the menu.
        default: ends = true;
      }
    } else {
      switch (k.code) {
        case key::Down: ++m.current; break;
        case key::Up: --m.current; break;
        case key::Home: case key::CtrlPageUp: Beep(); m.current = 0; break;
        case key::End: case key::CtrlPageDown: Beep(); m.current = count - 1; break;
        case key::PageUp: m.current -= 10; break;
        case key::PageDown: m.current += 10; break;
        default: ends = EndsMenu(k.code);
      }
    }
    // A move past either end pins `current` to -1 or to `count`, and it beeps unless the key ends
    // the menu. For example, with count 5 and current 3, PgDn gives 13, which is pinned to 5, and
    // the menu ending there reports item 6.
    if (m.current < 0) {
      m.current = -1;
      if (!ends) Beep();
    } else if (m.current >= count) {
      m.current = count;
      if (!ends) Beep();
    }
    if (ends) {
      r.key = k.extended ? 0 : k.code;
      r.code = k.extended ? k.code : 0;
      break;
    }
  }
  TextAttr = attr;
  MagnifierClear();
  r.item = m.current + 1;
  r.chosen = r.item >= 1 && r.item <= count;
  return r;
}

MenuEntry MenuItem(int n) {
  const ListMenu& m = TheMenu();
  if (n < 1 || n > m.Count()) return {};
  return {m.texts[static_cast<size_t>(n - 1)], m.marks[static_cast<size_t>(n - 1)] != 0};
}

void MenuErase() {
  ListMenu& m = TheMenu();
  if (!m.exists) return;
  WholeScreen whole;
  const uint8_t attr = TextAttr;  // the caller's colours stay as they are now
  m.saved.Restore();
  TextAttr = attr;
  // Restore put the cursor back where it was saved; it goes to the window's top-left corner
  // instead.
  PutCursor(m.x1, m.y1);
}

void MenuFree() {
  ListMenu& m = TheMenu();
  // The items and marks go, so MenuItem afterwards returns the empty entry.
  m.saved.Discard();  // nothing is put back here: MenuErase does that
  m.texts.clear();
  m.marks.clear();
  m.exists = false;
}

}  // namespace zentril
