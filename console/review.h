// Screen review: a review cursor walks the 80 x 25 cells of the console
// and speaks characters, words, rows, fields (runs of one attribute) and
// ranges. It reads the cell model only, so what a back end shows never
// matters, and cells written blank (a password typed with LE SENHA) stay
// blank here too.
//
// Two keys enter it: Alt+Ctrl+F9, which Linux keeps for itself on many
// desktops and text consoles, and a control key that reaches a terminal
// program everywhere ([TECLADO] REVISAO, Ctrl+R unless set otherwise).
#pragma once

#include <cstdint>
#include <string>

namespace zentril {

// Runs until Esc; the console cursor and text window are put back then.
void ReviewScreen();

// Forgets the search text, as at program start.
void ResetReview();

// Whether a key as ReadKey gave it (`extended`: it came after a 0) with
// its modifiers enters review. Every editor and dialog asks this one.
bool IsReviewKey(uint8_t code, bool extended, uint8_t modifiers);

// The second review key as the user reads it ("Ctrl+R"), empty when
// [TECLADO] REVISAO switched it off.
std::string ReviewKeyName();

}  // namespace zentril
