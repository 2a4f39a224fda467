// Byte-level helpers for the Windows-1252 texts of the Belora engine: the
// ANSI case rules (accented letters included), trimming as the data files
// expect it, and the letter sets shared by normalisation and tokenising.
#pragma once

#include <string>
#include <string_view>

namespace zentril {

char BeloraUpper(char c);
char BeloraLower(char c);
std::string BeloraUpper(std::string_view text);
std::string BeloraLower(std::string_view text);
// Upper case for the letters a to z only.
char BeloraAsciiUpper(char c);

// Removes the characters 0 to 32 at both ends.
std::string BeloraTrim(std::string_view text);

// A to Z, a to z and the accented letters of Portuguese (with Ñ and Ü).
bool BeloraIsLetter(char c);
// B-D, F-H, J-N, P-T, V-Z in both cases, Ç, Ñ, ç, ñ.
bool BeloraIsConsonantLetter(char c);
bool BeloraIsDigit(char c);

// Whole-text integer in decimal with an optional sign; false when anything
// else is present or the value does not fit an int.
bool BeloraParseInt(std::string_view text, int& value);

// UTF-8 for messages written outside the program (Latin-1 range only).
std::string BeloraToUtf8(std::string_view text);

}  // namespace zentril
