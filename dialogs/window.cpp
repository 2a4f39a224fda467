/*
 * Dialog code works on absolute 1-based screen cells through these helpers, whatever text window a
 * script set. WholeScreen widens the text window to the full screen for its lifetime and converts
 * the cursor position both ways. PutText, PutCursor and SavedRegion rely on it: SavedRegion reads
 * cells row by row and writes them back through PutText in runs of one attribute, then restores
 * TextAttr and the cursor. ReadDialogKey merges the zero-prefixed two-byte extended keys into one
 * DialogKey and stops speech. FoldByte and Folded map bytes through a 128-entry table built at
 * compile time.
 */
#include "dialogs/window.h"

#include <algorithm>
#include <array>

#include "console/crt.h"
#include "platform/keycodes.h"
#include "speech/speech.h"

namespace zentril {

namespace {

constexpr std::array<uint8_t, 128> MakeFoldTable() {
  std::array<uint8_t, 128> t{};
  // Each high byte starts at 0xFE, and the calls below overwrite only the bytes they list. A byte
  // listed twice keeps the later value.
  for (auto& b : t) b = 0xFE;
  auto set = [&t](std::initializer_list<int> bytes, uint8_t to) {
    for (int b : bytes) t[static_cast<size_t>(b - 0x80)] = to;
  };
  auto range = [&t](int from, int to, uint8_t v) {
    for (int b = from; b <= to; ++b) t[static_cast<size_t>(b - 0x80)] = v;
  };
  range(0x83, 0x86, 'A'); range(0x8E, 0x8F, 'A'); set({0xA0}, 'A'); range(0xC0, 0xC5, 'A'); range(0xE0, 0xE5, 'A');
  set({0x80, 0x87, 0xC7, 0xE7}, 'C');
  set({0x82, 0x90}, 'E'); range(0x88, 0x8A, 'E'); range(0xC8, 0xCB, 'E'); range(0xE8, 0xEB, 'E');
  range(0x8B, 0x8D, 'I'); set({0xA1}, 'I'); range(0xCC, 0xCF, 'I'); range(0xEC, 0xEF, 'I');
  range(0xA4, 0xA5, 'N'); set({0xD1, 0xF1}, 'N');
  range(0x93, 0x95, 'O'); set({0x99, 0xA2}, 'O'); range(0xD2, 0xD6, 'O'); range(0xF2, 0xF6, 'O');
  set({0x81, 0x9A, 0xA3}, 'U'); range(0x96, 0x97, 'U'); range(0xD9, 0xDC, 'U'); range(0xF9, 0xFC, 'U');
  set({0xD7, 0xF7}, 'X');
  set({0x98, 0xDD, 0xFD}, 'Y');
  set({0xC6, 0xE6}, 0x91);
  return t;
}
// The table is built during compilation, so FoldByte only indexes it.
constexpr std::array<uint8_t, 128> kFold = MakeFoldTable();

}  // namespace

// The cursor keeps its cell on the screen both ways.
WholeScreen::WholeScreen() : minX_(WindMin.x), minY_(WindMin.y), maxX_(WindMax.x), maxY_(WindMax.y) {
  // The cursor's window-relative position is turned into a screen position before the window
  // changes. For example, with the window's corner at (10, 5) and the cursor at (3, 2), the cursor
  // goes to (13, 7).
  const int x = WhereX() + minX_, y = WhereY() + minY_;
  WindMin = {0, 0};
  WindMax = {ScreenCols - 1, ScreenRows - 1};
  GotoXY(x, y);
}

WholeScreen::~WholeScreen() {
  // This is the reverse: the saved corner is subtracted before the script's window comes back.
  const int x = WhereX() - minX_, y = WhereY() - minY_;
  WindMin = {minX_, minY_};
  WindMax = {maxX_, maxY_};
  GotoXY(x, y);
}

void PutText(int x, int y, std::string_view text, uint8_t attr) {
  if (y < 1 || y > ScreenRows || x > ScreenCols || text.empty()) return;
  // Bytes left of column 1 are dropped. For example, x = -2 skips 3 bytes and writes from column
  // 1.
  if (x < 1) {
    const size_t skip = static_cast<size_t>(1 - x);
    if (skip >= text.size()) return;
    text.remove_prefix(skip);
    x = 1;
  }
  // This cuts at the right edge. For example, x = 75 on 80 columns keeps 6 bytes.
  text = text.substr(0, static_cast<size_t>(ScreenCols - x + 1));
  std::string shown(text);
  for (char& c : shown)
    if (static_cast<uint8_t>(c) < 32) c = ' ';
  WholeScreen whole;
  TranscriptPause quiet;
  const uint8_t attrBefore = TextAttr;
  GotoXY(x, y);
  TextAttr = attr;
  WriteBuf(shown);
  TextAttr = attrBefore;
}

std::string Padded(std::string_view text, int width) {
  // For example, "Abc" with width 5 gives "Abc  ". A negative width gives the empty string.
  std::string out(text.substr(0, static_cast<size_t>(std::max(width, 0))));
  out.resize(static_cast<size_t>(std::max(width, 0)), ' ');
  return out;
}

void PutCursor(int x, int y) {
  // The text window's cursor is relative to it: outside it, the nearest cell.
  GotoXY(x - WindMin.x, y - WindMin.y);
}

int CursorScreenX() { return WhereX() + WindMin.x; }
int CursorScreenY() { return WhereY() + WindMin.y; }

SavedRegion::SavedRegion(int x1, int y1, int x2, int y2)
    : x1_(std::max(x1, 1)),
      y1_(std::max(y1, 1)),
      x2_(std::min(x2, ScreenCols)),
      y2_(std::min(y2, ScreenRows)),
      textAttr_(TextAttr),
      cursorX_(CursorScreenX()),
      cursorY_(CursorScreenY()),
      pending_(true) {
  // Cells are stored row by row, with characters and attributes in parallel vectors. A clip that
  // leaves no cells gives empty vectors.
  for (int y = y1_; y <= y2_; ++y)
    for (int x = x1_; x <= x2_; ++x) {
      // Cells are read through the whole screen, not the script's window.
      WholeScreen whole;
      chars_.push_back(ScreenChar(x, y));
      attrs_.push_back(ScreenAttr(x, y));
    }
}

SavedRegion::~SavedRegion() {
  if (pending_) Restore();
}

SavedRegion::SavedRegion(SavedRegion&& o) noexcept { *this = std::move(o); }

SavedRegion& SavedRegion::operator=(SavedRegion&& o) noexcept {
  if (this != &o) {
    // The target's own pending region is put back first. The source is left not pending, so its
    // destructor draws nothing.
    if (pending_) Restore();
    x1_ = o.x1_, y1_ = o.y1_, x2_ = o.x2_, y2_ = o.y2_;
    chars_ = std::move(o.chars_);
    attrs_ = std::move(o.attrs_);
    textAttr_ = o.textAttr_;
    cursorX_ = o.cursorX_, cursorY_ = o.cursorY_;
    pending_ = o.pending_;
    o.pending_ = false;
  }
  return *this;
}

void SavedRegion::Restore() {
  if (!pending_) return;
  // The flag is cleared first, so a second Restore, or the destructor, does not redraw.
  pending_ = false;
  const int width = x2_ - x1_ + 1;
  size_t i = 0;
  for (int y = y1_; y <= y2_; ++y) {
    // Runs of one attribute go out at once.
    int x = 0;
    while (x < width) {
      const size_t start = i + static_cast<size_t>(x);
      int end = x;
      while (end < width && attrs_[i + static_cast<size_t>(end)] == attrs_[start]) ++end;
      PutText(x1_ + x, y,
              std::string_view(reinterpret_cast<const char*>(chars_.data()) + start, static_cast<size_t>(end - x)),
              attrs_[start]);
      x = end;
    }
    i += static_cast<size_t>(width);
  }
  TextAttr = textAttr_;
  PutCursor(cursorX_, cursorY_);
}

DialogKey ReadDialogKey() {
  DialogKey k;
  k.code = ReadKey();
  // A zero byte means an extended key, and its code is the next byte read.
  if (k.code == 0) {
    k.extended = true;
    k.code = ReadKey();
  }
  k.modifiers = LastKeyModifiers();
  StopSpeech();
  return k;
}

void Announce(std::string_view name, std::string_view text) {
  if (!name.empty() && RecordedExists(name))
    PlayRecorded(name);
  else
    Speak(text);
}

uint8_t FoldByte(uint8_t c) {
  // ASCII a-z loses 32 to become A-Z. Other bytes below 0x80 stay as they are, and higher bytes go
  // through kFold, so the length never changes.
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
  if (c < 0x80) return c;
  return kFold[static_cast<size_t>(c - 0x80)];
}

std::string Folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(FoldByte(static_cast<uint8_t>(c)));
  return out;
}

}  // namespace zentril
