/*
 * Reads the console's [VIDEO] settings and [BRAILLE] MODO from an ini file into VideoSettings, and
 * maps palette numbers to RGB. Every lookup goes through Value, which cuts the value to 80
 * characters. ReadVideoSettings starts from the struct's defaults and changes only the fields
 * whose keys it finds. Numbers are read with LeadingNumber.
 */
#include "console/videosettings.h"

#include <optional>
#include <string>

#include "platform/settings.h"

namespace zentril {
namespace {

constexpr std::array<uint32_t, 16> kPalette = {
    0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0x8E008E, 0x442222, 0xC0C0C0,
    0x282828, 0x8080FF, 0x80FF80, 0x80FFFF, 0xFF8080, 0xFF80FF, 0xFFFF00, 0xFFFFFF};

constexpr size_t kValueMax = 80;

std::optional<std::string> Value(std::string_view file, std::string_view section, std::string_view key) {
  auto v = FindIniValue(file, section, key);
  if (v && v->size() > kValueMax) v->resize(kValueMax);
  return v;
}

// OR-ing 0x20 folds 'S' to 's', so either case counts. An absent or empty value gives false.
bool StartsWithS(const std::optional<std::string>& v) { return v && !v->empty() && ((*v)[0] | 0x20) == 's'; }

}  // namespace

int LeadingNumber(std::string_view text) {
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Once n reaches 100000000, further digits are still consumed but ignored, so n cannot
    // overflow. "123abc" gives 123.
    if (n < 100000000) n = n * 10 + (c - '0');
  }
  return n;
}

std::array<int, 16> ParseColourMap(std::string_view text) {
  std::array<int, 16> map{};
  for (int i = 0; i < 16; ++i) map[static_cast<size_t>(i)] = i;
  size_t start = 0;
  for (size_t i = 0; i < map.size(); ++i) {
    const size_t comma = text.find(',', start);
    const std::string_view entry = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    map[i] = LeadingNumber(entry);
    const bool exact = !entry.empty() && entry.find_first_not_of("0123456789") == std::string_view::npos;
    // "3,5" sets entries 0 and 1 and keeps the identity values for the rest. "3,x,4" stores 0 at
    // index 1 and stops, so index 2 stays 2.
    if (!exact || comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return map;
}

uint32_t PaletteRgb(int paletteNumber) {
  if (paletteNumber < 0 || paletteNumber > 15) return 0;
  return kPalette[static_cast<size_t>(paletteNumber)];
}

VideoSettings ReadVideoSettings(std::string_view iniFile) {
  VideoSettings v;
  const auto map = Value(iniFile, "VIDEO", "TABCORES");
  v.colourMap = ParseColourMap(map ? *map : "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15");
  v.coloursFixed = StartsWithS(Value(iniFile, "VIDEO", "CORESFIXAS"));
  v.slowScroll = StartsWithS(Value(iniFile, "VIDEO", "LENTO"));
  const auto back = Value(iniFile, "VIDEO", "CORFUNDO");
  const auto fore = Value(iniFile, "VIDEO", "CORLETRA");
  const int background = back ? LeadingNumber(*back) : 0;
  // A missing CORLETRA gives 15 and an empty one gives 7. A missing CORFUNDO with a missing
  // CORLETRA gives 0*16+15 = 0x0F.
  const int foreground = !fore ? 15 : fore->empty() ? 7 : LeadingNumber(*fore);
  v.textAttr = static_cast<uint8_t>(background * 16 + foreground);
  const auto mode = Value(iniFile, "BRAILLE", "MODO");
  // Only the low two bits of the first byte count, so '1' (0x31) gives 1.
  v.brailleMode = mode && !mode->empty() ? (static_cast<unsigned char>((*mode)[0]) & 3) : 0;
  if (const auto font = Value(iniFile, "VIDEO", "FONTE"); font && !font->empty()) v.font = *font;
  if (const auto w = Value(iniFile, "VIDEO", "LARGURALETRA")) v.charWidth = LeadingNumber(*w);
  if (const auto h = Value(iniFile, "VIDEO", "ALTURALETRA")) v.charHeight = LeadingNumber(*h);
  if (const auto weight = Value(iniFile, "VIDEO", "PESOLETRA"); weight && !weight->empty())
    v.weight = LeadingNumber(*weight);
  const auto corner = Value(iniFile, "VIDEO", "CANTOTELA");
  v.maximized = corner && !StartsWithS(corner);
  if (const auto kind = Value(iniFile, "VIDEO", "CONSOLE")) v.console = *kind;
  return v;
}

}  // namespace zentril
