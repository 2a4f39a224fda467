// The pop-up menu: a box of items drawn over the screen, one item spoken
// at a time, put back exactly as it was when the menu closes. Only one
// exists at a time: PopupCreate starts a new one, PopupAdd fills it,
// PopupRun runs it and lets its items go.
#pragma once

#include <string>
#include <string_view>

namespace zentril {

// The box at column x, row y, `width` columns and `height` rows, on
// background `colour`; moved (and cut) so that it stays on the screen.
void PopupCreate(int x, int y, int width, int colour, int height);
// `name`: a recorded message announcing the item (empty: its text).
void PopupAdd(std::string_view name, std::string_view text);
// The chosen item's number (1 for the first), or 0 for none.
int PopupRun();
// The chosen item's text after PopupRun (empty when none was chosen).
extern std::string PopupChosenText;

}  // namespace zentril
