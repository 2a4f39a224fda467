// Text normalisation: rewrites numbers, ordinals, digit strings with dashes,
// abbreviations, vowel-less letter clusters and symbols as Portuguese words,
// leaving the punctuation that carries prosody for the tokeniser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zentril {

inline constexpr int kBeloraMaxAbbreviations = 2000;

// Loads the abbreviation file ("KEY=expansion" lines, ";" comments). Lines
// past the table's 2000 entries are not read. False when it cannot be read.
bool NormLoadAbbreviations(const std::string& fileName);
// Loads abbreviations from text already in memory (fuzzing, tests).
void NormLoadAbbreviationText(std::string_view contents);
int NormAbbreviationCount();
// The expansion of a word (any case), or empty.
std::string NormLookupAbbreviation(std::string_view word);

// The spoken name of one character, when it has one.
std::optional<std::string> NormCharName(char c);

std::string NormCardinalWords(long long value);
std::string NormOrdinalWords(long long value, bool feminine);

// The whole rewrite of a text to be spoken.
std::string NormNormalize(std::string_view text);

}  // namespace zentril
