// Magnifier band state. The scroll rule keeps the caret visible with as
// little movement as possible: the first shown position only moves when the
// caret leaves the shown part on either side.
#include "console/magnifier.h"

#include <algorithm>
#include <charconv>

#include "console/console_state.h"
#include "console/crt.h"
#include "platform/settings.h"

namespace zentril {
namespace {

// A whole number in [lo, hi], else `fallback`.
int SettingNumber(std::string_view text, int lo, int hi, int fallback) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  int n = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, n);
  if (text.empty() || ec != std::errc() || ptr != end || n < lo || n > hi) return fallback;
  return n;
}

}  // namespace

MagnifierBand& Magnifier() {
  static MagnifierBand band;
  return band;
}

LowVisionSettings ReadLowVisionSettings() {
  LowVisionSettings s;
  const std::string scale = GetSetting("BAIXAVISAO", "AMPLIACAO");
  s.scale = scale.find_first_not_of(' ') == std::string::npos ? 0 : SettingNumber(scale, 0, 10, 3);
  s.letterColour = static_cast<uint8_t>(SettingNumber(GetSetting("BAIXAVISAO", "CORLETRA"), 0, 15, 14));
  s.backgroundColour = static_cast<uint8_t>(SettingNumber(GetSetting("BAIXAVISAO", "CORFUNDO"), 0, 15, 6));
  s.cursorColour = static_cast<uint8_t>(SettingNumber(GetSetting("BAIXAVISAO", "CORCURSOR"), 0, 15, 3));
  return s;
}

void MagnifierStart() {
  const LowVisionSettings s = ReadLowVisionSettings();
  MagnifierBand& b = Magnifier();
  b.letterColour = s.letterColour;
  b.backgroundColour = s.backgroundColour;
  b.cursorColour = s.cursorColour;
  if (s.scale > 0) {
    InitConsole();
    MagnifierOn(1, s.scale);
  }
}

void MagnifierOn(int row, int scale) {
  MagnifierBand& b = Magnifier();
  if (scale <= 0) {
    b.on = false;
    b.scale = 0;
    b.visible = false;
    b.shown.clear();
    b.cursorAt = -1;
    ConsoleRefresh();
    return;
  }
  b.on = true;
  b.scale = std::min(scale, 10);
  b.row = std::clamp(row, 1, ScreenRows);
  b.first = 1;
  ConsoleRefresh();
}

int MagnifierVisibleChars() {
  const MagnifierBand& b = Magnifier();
  return b.on ? ScreenCols / b.scale : 0;
}

void MagnifierShow(std::string_view text, int index) {
  MagnifierBand& b = Magnifier();
  if (!b.on) return;
  const int visible = MagnifierVisibleChars();
  index = std::max(index, 1);
  if (index - 1 < b.first) b.first = std::max(index - 1, 1);
  if (index > b.first + visible) b.first = index - visible;
  b.shown.assign(static_cast<size_t>(visible), ' ');
  for (int i = 0; i < visible; ++i) {
    const size_t at = static_cast<size_t>(b.first - 1 + i);
    if (at < text.size()) b.shown[static_cast<size_t>(i)] = text[at];
  }
  // The character just before the caret is the one drawn in the cursor colour.
  const int cursor = index - 1 - b.first;
  b.cursorAt = cursor >= 0 && cursor < visible ? cursor : -1;
  b.visible = true;
  ++b.serial;
  ConsoleRefresh();
}

void MagnifierClear() {
  MagnifierBand& b = Magnifier();
  b.visible = false;
  ConsoleRefresh();
}

}  // namespace zentril
