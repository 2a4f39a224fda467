// The magnifier band for low-vision users: an enlarged copy of the line
// being edited or reviewed across the top of the console, in colours of its
// own. The console keeps the band's state here, whatever back end shows it:
// every change is handed to the back end at once, which draws `shown` with
// `cursorAt` in the cursor colour (in a terminal on double-size lines
// where it has them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zentril {

struct MagnifierBand {
  bool on = false;
  int scale = 0;  // 1-10 while on
  int row = 1;    // console row the band covers
  int first = 1;  // first text position shown
  uint8_t letterColour = 14;
  uint8_t backgroundColour = 6;
  uint8_t cursorColour = 3;
  // What the last show asked for: 80 / scale characters, blank-padded, and
  // the 0-based place of the character drawn in the cursor colour (-1 when
  // the caret stands before the first shown character).
  bool visible = false;
  std::string shown;
  int cursorAt = -1;
  unsigned serial = 0;  // counts the shows, so that a back end tells a new one
};

MagnifierBand& Magnifier();

// The [BAIXAVISAO] settings as the low-vision start uses them.
struct LowVisionSettings {
  int scale = 0;
  uint8_t letterColour = 14;
  uint8_t backgroundColour = 6;
  uint8_t cursorColour = 3;
};
LowVisionSettings ReadLowVisionSettings();

// Stores the colours; a scale above 0 creates the console and switches the
// band on at row 1. Run once when speech starts.
void MagnifierStart();
// Scale 0 switches the band off; scales above 10 are taken as 10.
void MagnifierOn(int row, int scale);
// Shows `text` around the 1-based caret position `index`, scrolling the
// shown part so that the caret stays inside it. Nothing while off.
void MagnifierShow(std::string_view text, int index);
// The band is painted over by the console's own text again.
void MagnifierClear();
// Characters the band shows at once (0 while off).
int MagnifierVisibleChars();

}  // namespace zentril
