// Letter-to-sound conversion: context rules ("left(match)right=output")
// kept in one bucket per first letter and tried in file order, and the
// exception dictionary of words pronounced through another spelling.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zentril {

inline constexpr int kBeloraMaxExceptions = 15000;

struct LtsRule {
  std::string left;    // read from right to left, at most 5 characters
  std::string match;   // never empty, at most 5 characters
  std::string right;   // at most 5 characters
  std::string output;  // phonemes joined by "&"; only 11 characters are used
};

struct palavra_alias {
  std::string palavra;
  std::string alias;
};

bool LtsLoadRules(const std::string& fileName);
void LtsLoadRuleText(std::string_view contents);
void LtsFreeRules();
int LtsRuleCount();

bool LtsLoadExceptions(const std::string& fileName);
void LtsLoadExceptionText(std::string_view contents);
int LtsExceptionCount();

// Replaces an upper-case word by its alias when it (or it less a final run
// of S and M) is listed; the letters taken off come back after the alias.
void LtsLookupException(std::string& word);

// The stress finder's position for an upper-case word, except that a plural
// in -ENS keeps the stress of its singular in -EM (VIAGENS like VIAGEM) and
// a word ending in two of A, E, O and then I is stressed on the second
// (BLOQUEEI, ABENÇOEI).
int LtsStressPosition(std::string_view word);

// The first rule that fits at a 1-based position of an upper-case word, or
// null when the letter there is silent; lets tools show which rule spoke.
const LtsRule* LtsFindRule(std::string_view word, int position);

// Appends the phoneme lines of an upper-case word and its word-end line; the
// rule output at or after the stress position (0: none) opens with ">".
void LtsConvertWord(std::string_view word, int stressPosition, std::vector<std::string>& list);

// Marker, phonemes and word end for every item of the pattern list, the
// final "__", and the linking of final r and s before a vowel.
std::vector<std::string> LtsBuildPhonemeList(const std::vector<std::string>& patterns, bool useExceptions = true);

}  // namespace zentril
