// Screen review: a review cursor walks the 80 x 25 cells of the console
// and speaks characters, words, rows, fields (runs of one attribute) and
// ranges. It reads the cell model only, so what a back end shows never
// matters, and cells written blank (a password typed with LE SENHA) stay
// blank here too.
#pragma once

#include <string>

namespace zentril {

// Runs until Esc; the console cursor and text window are put back then.
void ReviewScreen();

// Forgets the search text, as at program start.
void ResetReview();

}  // namespace zentril
