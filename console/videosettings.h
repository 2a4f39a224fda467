// The console's [VIDEO] settings (and [BRAILLE] MODO), read straight from
// the settings file without the "@" expansion, and the console palette.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zentril {

struct VideoSettings {
  std::array<int, 16> colourMap{};  // colour index -> palette number
  bool coloursFixed = false;         // CORESFIXAS "S"
  bool slowScroll = false;           // LENTO "S"
  uint8_t textAttr = 0x0F;           // CORFUNDO * 16 + CORLETRA
  int brailleMode = 0;               // [BRAILLE] MODO
  // The window back end's font and shape.
  std::string font = "Lucida Console";  // FONTE
  int charWidth = 0;                  // LARGURALETRA (0: absent)
  int charHeight = 0;                 // ALTURALETRA (0: absent)
  int weight = 700;                   // PESOLETRA
  bool maximized = false;             // CANTOTELA other than "S..."
  std::string console;                // CONSOLE: "window", "terminal", "plain" or empty
};

VideoSettings ReadVideoSettings(std::string_view iniFile);

// TABCORES: up to 16 comma-separated numbers. An entry that is not exactly
// a number is stored as the number its leading digits give (0 when none)
// and ends the list; entries not given keep their identity value.
std::array<int, 16> ParseColourMap(std::string_view text);
// The number the leading digits of a value give (0 when none).
int LeadingNumber(std::string_view text);
// RGB (0xRRGGBB) of a palette number; numbers outside 0-15 are black.
uint32_t PaletteRgb(int paletteNumber);

}  // namespace zentril
