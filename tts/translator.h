// The word-to-diphone translator of the built-in voice: a run of words in,
// a diphone text out (one bracketed group per word, phoneme letters with the
// stressed vowel in upper case, "^" closed, "~" nasal, "/" between the
// outputs of the letters). Its rules ("regras.rgr") and exceptions
// ("portug.exc") are its own, apart from those of the Belora engine.
#pragma once

#include <string>
#include <string_view>

namespace zentril {

// False when the file cannot be opened; the previous rules are dropped.
bool DiphoneRulesLoad(const std::string& fileName);
bool DiphoneExceptionsLoad(const std::string& fileName);
// The same from a text in memory (a whole file's bytes).
void DiphoneRulesLoadText(std::string_view text);
void DiphoneExceptionsLoadText(std::string_view text);
void DiphoneRulesFree();
void DiphoneExceptionsFree();

std::string WordsToDiphones(std::string_view text);

}  // namespace zentril
