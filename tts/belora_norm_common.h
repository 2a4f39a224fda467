// Pieces shared by the readers of everyday text (money, units, times, dates,
// contacts, acronyms): a reader looks at the raw text at one position and,
// when its pattern is there, says the words and where the pattern ends.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zentril {

struct NormMatch {
  std::string words;  // single blanks between words, none at the ends
  size_t end = 0;     // first position after the pattern
};

// A number as written in Brazil: digits, "." before each group of exactly
// three digits, and an optional decimal comma with its digits.
struct NormNumber {
  long long whole = 0;
  std::string fraction;  // the digits after the comma, empty when none
  size_t end = 0;
};

bool NormDigitAt(std::string_view t, size_t k);
bool NormLetterAt(std::string_view t, size_t k);
// True when nothing alphanumeric follows at k: the end of a token.
bool NormBoundaryAt(std::string_view t, size_t k);

// At most 15 digits of whole part; nothing when no digit stands at pos.
std::optional<NormNumber> NormParseNumber(std::string_view t, size_t pos);

// Cardinal words with single blanks; the feminine form changes um, dois
// and the hundreds below the millions (duas mil e duzentas).
std::string NormCount(long long value, bool feminine = false);
// The number's words, "vírgula" and the decimals as the plain reader says
// them (leading zeros one by one).
std::string NormNumberWords(const NormNumber& n, bool feminine = false);
// Number and noun with agreement: "um quilômetro", "duas horas",
// "um milhão de reais", "um vírgula cinco quilômetros".
std::string NormQuantity(const NormNumber& n, const char* singular, const char* plural, bool feminine);

// Collapses runs of blanks and trims.
std::string NormSquash(std::string_view words);

}  // namespace zentril
