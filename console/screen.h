// The cell model: two 80 x 25 byte arrays (characters and attributes), the
// text window, the cursor, and the rows changed since the back end last
// drew them. Readers of the screen (ScreenChar, screen review, the dump)
// read these cells, never the back end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/crt.h"

namespace zentril {

struct Screen {
  uint8_t chars[ScreenCols * ScreenRows];
  uint8_t attrs[ScreenCols * ScreenRows];
  int curX = 0;  // relative to WindMin
  int curY = 0;
  uint32_t dirtyRows = 0;
};

Screen& TheScreen();

// The text window kept inside the screen (WindMin and WindMax are public
// and may have been set to anything).
struct WindowRect {
  int x1, y1, x2, y2;
  int Width() const { return x2 - x1 + 1; }
  int Height() const { return y2 - y1 + 1; }
};
WindowRect CurrentWindow();

// Blanks every cell with `attr`, makes the whole screen the text window and
// puts the cursor home.
void ScreenReset(uint8_t attr);
// WriteBuf's byte rules. Printable bytes and line feeds are appended to
// `transcript` when it is given. Returns true when a bell byte was written.
bool ScreenWrite(std::string_view bytes, std::string* transcript);
void ScreenClear();
void ScreenClearEol();
// The rows of the screen as UTF-8 text, trailing blanks trimmed, each
// ending with "\n".
std::string ScreenText();

}  // namespace zentril
