// What the engine knows about rhythm and melody: the prosody file with its
// duration table, word classes and melodic-pattern rules; cutting a
// normalised text into tokens; choosing each token's three-digit pattern from
// its neighbours' classes; the function-word test and the stress finder.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zentril {

inline constexpr int kBeloraMaxDurations = 99;
inline constexpr int kBeloraMaxClasses = 1000;
inline constexpr int kBeloraMaxPatternRules = 300;

struct TChave {
  std::string key;  // upper case
  std::string cls;  // up to two characters
};

struct TProsodia {
  std::array<std::string, 3> keys;  // before, current, after; empty fits anything
  std::string pattern;              // three digits, the first may be "?"
};

// The fall of the whole melody across a phrase: every pitch point is
// lowered by percentPerSecond for each second since the phrase began, by
// at most maximumPercent. Set by an optional "DECLINIO=per second, maximum"
// line; a file without one has none.
struct BeloraDeclination {
  int percentPerSecond = 0;
  int maximumPercent = 0;
};

struct BeloraDuration {
  std::string name;
  int ms = 0;
};

// Where the prosody file's complaints go (a message box in the front end);
// by default they are written to standard error.
void ProsSetMessageHandler(std::function<void(const std::string&)> handler);

bool ProsLoad(const std::string& fileName);
// The same from text in memory; false for a refused file.
bool ProsLoadText(std::string_view contents);

const std::vector<TChave>& ProsClasses();
const std::vector<TProsodia>& ProsPatternRules();
int ProsBasePitch();
const std::array<int, 10>& ProsPitchLevels();
BeloraDeclination ProsDeclination();

// Table duration of a phoneme name, 100 ms when it is not listed.
int ProsDurationOf(std::string_view phoneme);

std::vector<std::string> ProsTokenize(std::string_view normalised);
std::vector<std::string> ProsAssignPatterns(const std::vector<std::string>& tokens);

bool ProsIsFunctionWord(std::string_view upperWord);
// 1-based position of the stressed vowel, 0 when the word has none.
int ProsStressPosition(std::string_view word);

}  // namespace zentril
