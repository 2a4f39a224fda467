/*
 * Keeps the console's character and attribute cells in one shared Screen and writes bytes into the
 * current text window the way a terminal would. It scrolls the window up when the cursor passes
 * the window's last row, and marks each changed row in dirtyRows for the back end to redraw. Every
 * writer first calls CurrentWindow, so it works on a window kept inside the 80 x 25 grid whatever
 * WindMin and WindMax hold.
 */
#include "console/screen.h"

#include <algorithm>
#include <cstring>

#include "platform/text.h"

namespace zentril {

uint8_t TextAttr = 0x0F;
const CellPoint ScreenSize{ScreenCols, ScreenRows};
CellPoint WindMin{0, 0};
CellPoint WindMax{ScreenCols - 1, ScreenRows - 1};

namespace {

// Sets bit y for each row y1..y2; for example, RowMask(0, 2) is 0b111. All 25 rows fit in the 32
// bits.
uint32_t RowMask(int y1, int y2) {
  uint32_t mask = 0;
  for (int y = y1; y <= y2; ++y) mask |= 1u << y;
  return mask;
}

void FillRow(Screen& s, int y, int x1, int x2, uint8_t attr) {
  if (x2 < x1) return;
  const size_t at = static_cast<size_t>(y * ScreenCols + x1);
  const size_t n = static_cast<size_t>(x2 - x1 + 1);
  std::memset(s.chars + at, ' ', n);
  std::memset(s.attrs + at, attr, n);
  s.dirtyRows |= 1u << y;
}

// Keeps the cursor inside the window (the window may have changed).
void ClampCursor(Screen& s, const WindowRect& w) {
  // curX may equal Width(), one past the last column: a full row leaves it there until ScreenWrite
  // wraps.
  s.curX = std::clamp(s.curX, 0, w.Width());
  s.curY = std::clamp(s.curY, 0, w.Height() - 1);
}

// Only the window's columns move up one row; cells outside the window are left alone.
void NewLine(Screen& s, const WindowRect& w) {
  ++s.curY;
  if (s.curY < w.Height()) return;
  s.curY = w.Height() - 1;
  const size_t n = static_cast<size_t>(w.Width());
  for (int y = w.y1; y < w.y2; ++y) {
    const size_t to = static_cast<size_t>(y * ScreenCols + w.x1);
    const size_t from = to + ScreenCols;
    std::memmove(s.chars + to, s.chars + from, n);
    std::memmove(s.attrs + to, s.attrs + from, n);
  }
  FillRow(s, w.y2, w.x1, w.x2, TextAttr);
  s.dirtyRows |= RowMask(w.y1, w.y2);
}

}  // namespace

Screen& TheScreen() {
  static Screen screen;
  return screen;
}

WindowRect CurrentWindow() {
  WindowRect w{std::clamp(WindMin.x, 0, ScreenCols - 1), std::clamp(WindMin.y, 0, ScreenRows - 1),
               std::clamp(WindMax.x, 0, ScreenCols - 1), std::clamp(WindMax.y, 0, ScreenRows - 1)};
  // Clamping each corner alone can leave x2 below x1 (WindMin.x 70, WindMax.x 10), so the window
  // becomes one column wide at x1 instead of empty.
  w.x2 = std::max(w.x2, w.x1);
  w.y2 = std::max(w.y2, w.y1);
  return w;
}

void ScreenReset(uint8_t attr) {
  Screen& s = TheScreen();
  std::memset(s.chars, ' ', sizeof s.chars);
  std::memset(s.attrs, attr, sizeof s.attrs);
  s.curX = s.curY = 0;
  s.dirtyRows = RowMask(0, ScreenRows - 1);
  WindMin = {0, 0};
  WindMax = {ScreenCols - 1, ScreenRows - 1};
}

bool ScreenWrite(std::string_view bytes, std::string* transcript) {
  Screen& s = TheScreen();
  const WindowRect w = CurrentWindow();
  ClampCursor(s, w);
  bool bell = false;
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 32) {
      // The wrap waits for the next printable byte, so writing exactly Width() characters does not
      // scroll by itself.
      if (s.curX >= w.Width()) {
        s.curX = 0;
        NewLine(s, w);
      }
      const size_t at = static_cast<size_t>((w.y1 + s.curY) * ScreenCols + w.x1 + s.curX);
      s.chars[at] = b;
      s.attrs[at] = TextAttr;
      s.dirtyRows |= 1u << (w.y1 + s.curY);
      ++s.curX;
      if (transcript) *transcript += ch;
      continue;
    }
    switch (b) {
      case 7:
        bell = true;
        break;
      case 8:
        // Backspace blanks the cell it steps back onto and stops at column 0; it never moves up a
        // row.
        if (s.curX > 0) {
          --s.curX;
          const size_t at = static_cast<size_t>((w.y1 + s.curY) * ScreenCols + w.x1 + s.curX);
          s.chars[at] = ' ';
          s.attrs[at] = TextAttr;
          s.dirtyRows |= 1u << (w.y1 + s.curY);
        }
        break;
      case 10:
        NewLine(s, w);
        s.curX = 0;
        if (transcript) *transcript += '\n';
        break;
      case 13:
        s.curX = 0;
        break;
      default:
        break;  // tab and the other control bytes are ignored
    }
  }
  return bell;
}

void ScreenClear() {
  Screen& s = TheScreen();
  const WindowRect w = CurrentWindow();
  for (int y = w.y1; y <= w.y2; ++y) FillRow(s, y, w.x1, w.x2, TextAttr);
  // The window itself is kept; only its cells and the cursor are reset.
  s.curX = s.curY = 0;
}

void ScreenClearEol() {
  Screen& s = TheScreen();
  const WindowRect w = CurrentWindow();
  ClampCursor(s, w);
  FillRow(s, w.y1 + s.curY, w.x1 + s.curX, w.x2, TextAttr);
}

std::string ScreenText() {
  const Screen& s = TheScreen();
  std::string out;
  for (int y = 0; y < ScreenRows; ++y) {
    std::string_view row(reinterpret_cast<const char*>(s.chars) + y * ScreenCols, ScreenCols);
    // Only spaces are trimmed; a cell holding 0 counts as text.
    const size_t end = row.find_last_not_of(' ');
    out += Cp1252ToUtf8(end == std::string_view::npos ? std::string_view() : row.substr(0, end + 1));
    out += '\n';
  }
  return out;
}

}  // namespace zentril
