// Words in capitals: Roman numerals after names and before centuries, and
// acronyms, spelled unless Brazilians say them as a word.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zentril {

// The word at [pos, end) of t read as a Roman numeral when its neighbours
// show it is one ("Dom Pedro II", "século XXI", "Papa Pio X").
std::optional<std::string> NormReadRoman(std::string_view t, size_t pos, size_t end);

// An all-capital word read as an acronym: its spoken form from the table,
// its letters one by one when it cannot be said as a word, or nothing
// (read as written).
std::optional<std::string> NormReadAcronym(std::string_view word);

// The names of the letters of a word, one after the other.
std::string NormSpell(std::string_view word);

}  // namespace zentril
