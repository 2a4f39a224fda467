// A program's parameters split into words the way a user writes them on a
// command line, but with nothing of a shell: blanks separate words, single
// or double quotes keep blanks (and each other) inside a word, and every
// other character, "$", "`", ";", "|", "\" and the rest, is only itself.
// So a file name can never make anything else run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zentril {

// Quotes are dropped from the words; a pair of quotes with nothing between
// gives an empty word; a quote left open runs to the end of the text.
std::vector<std::string> SplitArgumentWords(std::string_view text);

}  // namespace zentril
