// Keys: Down and Tab next, Up previous, PgDn and PgUp ten, Home and End
// the ends, a letter or digit the next item beginning with it, Enter
// chooses, Esc leaves; past either end a beep and nothing chosen.
#include "dialogs/popupmenu.h"

#include <algorithm>
#include <vector>

#include "console/crt.h"
#include "console/magnifier.h"
#include "console/review.h"
#include "dialogs/window.h"
#include "platform/keycodes.h"
#include "platform/text.h"
#include "speech/speech.h"

namespace zentril {

// This is cleared at the start of every Select and set only when an item is chosen.
std::string PopupChosenText;

namespace {

struct TOpcoes {
  // This is the item's 1-based position, given by PopupAdd from the list's size.
  int number = 0;
  std::string name;
  std::string text;
};

struct Popup {
  int x = 1, y = 1, width = 1, height = 1;
  uint8_t attr = 0;  // the box's colours; items go in colour 15, the current one 14
  // This is the 1-based number of the item on the box's top row.
  int first = 1;
  std::vector<TOpcoes> items;
  SavedRegion saved;
};

Popup& ThePopup() {
  static Popup popup;
  return popup;
}

// This is the box's height, cut at the bottom of the screen. PopupCreate already keeps y + height
// - 1 within ScreenRows.
int VisibleRows(const Popup& p) { return std::min(p.height, ScreenRows - p.y + 1); }

void DrawItem(const Popup& p, int i, uint8_t colour) {
  // Item i goes on row y + i - first. Items outside the list, or scrolled out of the box, are not
  // drawn.
  const int row = p.y + i - p.first;
  if (i < 1 || i > static_cast<int>(p.items.size()) || row < p.y || row >= p.y + VisibleRows(p)) return;
  PutText(p.x, row, Padded(p.items[static_cast<size_t>(i - 1)].text, p.width),
          static_cast<uint8_t>((p.attr & 0xF0) | colour));
}

void DrawAll(const Popup& p) {
  // Rows below the last item are left as they are, because DrawItem skips them.
  for (int i = p.first; i < p.first + VisibleRows(p); ++i) DrawItem(p, i, 15);
}

// Keeps item i inside the box, redrawing when the box scrolls.
void MakeVisible(Popup& p, int i) {
  const int rows = VisibleRows(p);
  int first = p.first;
  if (i < first) first = i;
  // For example, with 5 rows, first 1 and i 8, first becomes 8 - 5 + 1 = 4.
  if (i > first + rows - 1) first = i - rows + 1;
  first = std::max(first, 1);
  if (first != p.first) {
    p.first = first;
    DrawAll(p);
  }
}

bool IsJumpKey(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0xC0 ||
         (c >= 1 && c <= 26) || c == '*' || c == '+' || c == '-' || c == '/';
}

std::string_view AfterBlanks(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string_view() : s.substr(b);
}

// Each pass redraws the current item in colour 15, applies the key read on the previous pass, and
// then highlights and announces the new current item. The first pass applies no key. `k` starts as
// code 0, not extended.
int Select(Popup& p) {
  PopupChosenText.clear();
  const int count = static_cast<int>(p.items.size());
  DrawAll(p);
  int current = 1;
  MakeVisible(p, current);
  bool firstPass = true;
  DialogKey k;
  for (;;) {
    PutCursor(p.x, p.y + current - p.first);
    DrawItem(p, current, 15);
    bool finished = false;
    if (!firstPass) {
      if (k.extended) {
        if (k.code == key::Down) ++current;
        else if (k.code == key::Up) --current;
        else if (k.code == key::Home || k.code == key::CtrlPageUp) current = 1;
        else if (k.code == key::End || k.code == key::CtrlPageDown) current = count;
        else if (k.code == key::PageUp) current -= 10;
        else if (k.code == key::PageDown) current += 10;
        else if (IsReviewKey(k.code, true, k.modifiers)) ReviewScreen();
      } else if (k.code == key::Enter || k.code == key::Esc) {
        finished = true;
      } else if (k.code == key::Tab) {
        ++current;
      } else if (IsReviewKey(k.code, false, k.modifiers)) {
        ReviewScreen();
      } else if (IsJumpKey(k.code)) {
        const uint8_t want = Cp1252Upper(k.code);
        int found = count + 1;
        // The search starts after the current item and does not wrap around. With no match,
        // `found` stays count + 1, which beeps. For example, with items "Abrir", "Arquivo" and
        // "Sair", current 1 and the key "a", current becomes 2; pressing "a" again beeps.
        for (int i = std::max(current + 1, 1); i <= count; ++i) {
          const std::string_view t = AfterBlanks(p.items[static_cast<size_t>(i - 1)].text);
          if (!t.empty() && Cp1252Upper(static_cast<uint8_t>(t[0])) == want) {
            found = i;
            break;
          }
        }
        current = found;
      }
    }
    // Clamping to one past either end means a single move comes back onto the list. For example,
    // with count 3, PgDn from item 1 gives 11, which becomes 4; Up then goes to 3.
    current = std::clamp(current, 0, count + 1);
    if (current < 1 || current > count) {
      Beep();
    } else if (!finished) {
      MakeVisible(p, current);
      DrawItem(p, current, 14);
      PutCursor(p.x, p.y + current - p.first);
      const TOpcoes& item = p.items[static_cast<size_t>(current - 1)];
      MagnifierShow(item.text, 1);
      // Right is not a move key, so the item stays put and is spelled instead of announced.
      if (k.Is(key::Right))
        Spell(item.text);
      else
        Announce(item.name, item.text);
    }
    if (finished) break;
    k = ReadDialogKey();
    firstPass = false;
  }
  int result = 0;
  // Enter pressed while past an end, or Esc at any point, chooses nothing.
  if (current >= 1 && current <= count && !k.IsChar(key::Esc)) {
    DrawItem(p, current, 14);
    result = current;
    PopupChosenText = p.items[static_cast<size_t>(current - 1)].text;
  }
  MagnifierClear();
  return result;
}

}  // namespace

// The box is moved left or up to fit on the screen. For example, width 30 at x 70 on 80 columns
// puts x at 51.
void PopupCreate(int x, int y, int width, int colour, int height) {
  Popup& p = ThePopup();
  p.saved = SavedRegion();  // a box left open by an earlier create goes back first
  WholeScreen whole;
  p.width = std::clamp(width, 1, ScreenCols);
  p.height = std::clamp(height, 1, ScreenRows);
  p.x = std::clamp(x, 1, ScreenCols - p.width + 1);
  p.y = std::clamp(y, 1, ScreenRows - p.height + 1);
  // The background comes from `colour` and the foreground from the current TextAttr. For example,
  // colour 1 with TextAttr 0x07 gives 0x17.
  p.attr = static_cast<uint8_t>(((colour & 0x0F) << 4) | (TextAttr & 0x0F));
  p.first = 1;
  p.items.clear();
  p.saved = SavedRegion(p.x, p.y, p.x + p.width - 1, p.y + p.height - 1);
}

void PopupAdd(std::string_view name, std::string_view text) {
  Popup& p = ThePopup();
  p.items.push_back({static_cast<int>(p.items.size()) + 1, std::string(name), std::string(text)});
}

int PopupRun() {
  Popup& p = ThePopup();
  int result = 0;
  {
    WholeScreen whole;
    // If no region is saved, because there was no PopupCreate since the last run, one is taken now
    // so that Restore has cells to put back.
    if (p.saved.Empty()) p.saved = SavedRegion(p.x, p.y, p.x + p.width - 1, p.y + p.height - 1);
    result = Select(p);
    // Restore runs while the window is the whole screen, so the cursor goes back to its absolute
    // cell before the script's window returns.
    p.saved.Restore();
  }
  // Restore already cleared the pending flag, so this assignment draws nothing.
  p.saved = SavedRegion();
  p.items.clear();
  return result;
}

}  // namespace zentril
