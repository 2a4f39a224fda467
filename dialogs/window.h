// What every dialog shares: writing into screen cells by absolute 1-based
// screen coordinates (whatever text window a script set), clipped to the
// 80 x 25 screen; saving a rectangle of the screen and putting it back
// exactly; reading one key with its extended code; the name folding that
// sorting and searching use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zentril {

// While alive, the text window is the whole screen: dialogs place
// themselves on the screen, whatever window a script set.
class WholeScreen {
 public:
  WholeScreen();
  ~WholeScreen();
  WholeScreen(const WholeScreen&) = delete;
  WholeScreen& operator=(const WholeScreen&) = delete;

 private:
  int minX_, minY_, maxX_, maxY_;
};

// Writes `text` at screen column x, row y in `attr`, cut at the screen's
// right edge; bytes below 32 are shown as blanks. Nothing goes to the
// console's transcript: dialogs are heard, not copied.
void PutText(int x, int y, std::string_view text, uint8_t attr);
// `text` padded with blanks (or cut) to `width`.
std::string Padded(std::string_view text, int width);
// Moves the cursor to an absolute screen cell (clipped to the screen).
void PutCursor(int x, int y);
// The absolute screen position of the cursor.
int CursorScreenX();
int CursorScreenY();

// A rectangle of the screen (clipped to it) with its cells, the text
// attribute and the cursor as they were; Restore puts them all back, and so
// does the destructor when Restore was not called.
class SavedRegion {
 public:
  SavedRegion() = default;
  SavedRegion(int x1, int y1, int x2, int y2);
  ~SavedRegion();
  SavedRegion(SavedRegion&&) noexcept;
  SavedRegion& operator=(SavedRegion&&) noexcept;
  SavedRegion(const SavedRegion&) = delete;
  SavedRegion& operator=(const SavedRegion&) = delete;
  void Restore();
  // Forgets the saved cells without putting them back.
  void Discard() { pending_ = false; chars_.clear(); attrs_.clear(); }
  bool Empty() const { return chars_.empty(); }

 private:
  int x1_ = 0, y1_ = 0, x2_ = -1, y2_ = -1;
  std::vector<uint8_t> chars_, attrs_;
  uint8_t textAttr_ = 0;
  int cursorX_ = 1, cursorY_ = 1;
  bool pending_ = false;
};

// One key as a dialog reads it: a normal byte, or an extended key's code.
// Speech stops as the key is taken.
struct DialogKey {
  uint8_t code = 0;
  bool extended = false;
  uint8_t modifiers = 0;  // 1 Shift, 2 Alt, 4 Ctrl
  bool Is(uint8_t c) const { return extended && code == c; }
  bool IsChar(uint8_t c) const { return !extended && code == c; }
};
DialogKey ReadDialogKey();

// Announces an item: its recorded message when one named `name` exists,
// else `text` with the synthesizer.
void Announce(std::string_view name, std::string_view text);

// A name folded for ordering and searching: a-z upper-cased, accented
// letters (the Latin-1 and the old DOS code page's) to their plain capital.
uint8_t FoldByte(uint8_t c);
std::string Folded(std::string_view text);

}  // namespace zentril
