// Rules live in 224 buckets, one per character code 32 to 255, so that only
// the rules of the current letter are tried. Context symbols never look past
// the word: a literal on the left fails at its start, one on the right past
// its end.
#include "tts/belora_lts.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/readfile.h"
#include "tts/belora_prosody.h"
#include "tts/belora_text.h"

namespace zentril {

namespace {

// One bucket per character code 32 to 255, indexed by code minus 32. LtsLoadRuleText fills them in
// file order, so FindRule returns the earliest listed rule that fits.
std::array<std::vector<LtsRule>, 224> gBuckets;
// Kept sorted by palavra after each load, with at most kBeloraMaxExceptions entries;
// LtsLookupException relies on that order for its binary search.
std::vector<palavra_alias> gExceptions;

// Where char is signed, codes 128 to 255 would be negative; this maps them to 128 to 255 so they
// index the upper buckets.
unsigned char U(char c) { return static_cast<unsigned char>(c); }

// The test behind the '#' and '_' context symbols: the five ASCII vowels plus a fixed set of codes
// above 127, compared after BeloraUpper.
bool IsRuleVowel(char c) {
  switch (BeloraUpper(c)) {
    case 'A': case 'E': case 'I': case 'O': case 'U':
    case '\xC0': case '\xC1': case '\xC2': case '\xC3': case '\xC9': case '\xCA': case '\xCC': case '\xCD':
    case '\xD3': case '\xD4': case '\xD5': case '\xD9': case '\xDA': case '\xDC':
      return true;
    default:
      return false;
  }
}

// Accepts two codes above 127 besides whatever BeloraIsConsonantLetter accepts.
bool IsRuleConsonant(char c) {
  char u = BeloraUpper(c);
  if (u == '\xC7' || u == '\xD1') return true;
  return BeloraIsConsonantLetter(u);
}

// Only c is upper-cased, so every set passed in must already be upper-case.
bool InSet(char c, std::string_view set) { return set.find(BeloraUpper(c)) != std::string_view::npos; }

// Positions are 1-based; 0 is before the word and size()+1 after it.
bool LeftFits(std::string_view word, std::string_view pattern, int scan) {
  // Walks the pattern from its last symbol leftward while scan moves back from the letter just
  // before the match. For BARATO with the match at 4, scan starts at 3: 'R' fits word[2] and scan
  // becomes 2, then '#' fits the vowel A.
  for (int k = static_cast<int>(pattern.size()) - 1; k >= 0; --k) {
    char p = pattern[k];
    bool atStart = scan < 1;
    char c = atStart ? '\0' : word[scan - 1];
    switch (p) {
      case '#':
        if (atStart || !IsRuleVowel(c)) return false;
        --scan;
        break;
      case '%':
        if (!atStart) return false;
        break;
      // Optional vowel: at the word start it passes without consuming, elsewhere it needs a vowel.
      case '_':
        if (atStart) break;
        if (!IsRuleVowel(c)) return false;
        --scan;
        break;
      case ']':
        if (atStart || !InSet(c, "AO\xC1\xC2\xD3\xD4")) return false;
        --scan;
        break;
      case '|':
        if (atStart || !InSet(c, "NRS")) return false;
        --scan;
        break;
      default:
        // Literals are compared with BeloraAsciiUpper, so pattern literals must be upper-case
        // ASCII.
        if (atStart || BeloraAsciiUpper(c) != p) return false;
        --scan;
        break;
    }
  }
  return true;
}

// Mirror of LeftFits: scan starts just after the match and moves right, with size()+1 meaning past
// the end.
bool RightFits(std::string_view word, std::string_view pattern, int scan) {
  int n = static_cast<int>(word.size());
  for (char p : pattern) {
    bool atEnd = scan > n;
    char c = atEnd ? '\0' : word[scan - 1];
    switch (p) {
      case '#':
        if (atEnd || !IsRuleVowel(c)) return false;
        ++scan;
        break;
      case '%':
        if (!atEnd) return false;
        break;
      case '+':
        if (atEnd || !InSet(c, "EI\xC9\xCD")) return false;
        ++scan;
        break;
      case '&':
        if (atEnd || !InSet(c, "LMNRZ")) return false;
        ++scan;
        break;
      // Optional S: it consumes one S if present and never fails.
      case '\\':
        if (!atEnd && BeloraUpper(c) == 'S') ++scan;
        break;
      // Checks the next letter without consuming it, so a following symbol tests the same letter.
      case '*':
        if (atEnd || !IsRuleConsonant(c) || InSet(c, "LR")) return false;
        break;
      // Passes at the word end or before a consonant other than H, and consumes nothing.
      case '[':
        if (!atEnd && (!IsRuleConsonant(c) || BeloraUpper(c) == 'H')) return false;
        break;
      default:
        if (atEnd || BeloraAsciiUpper(c) != p) return false;
        ++scan;
        break;
    }
  }
  return true;
}

// Needs 1 <= pos <= size(); LtsFindRule and the loop in LtsConvertWord both keep that.
const LtsRule* FindRule(std::string_view word, int pos) {
  unsigned char first = U(word[pos - 1]);
  if (first < 32) return nullptr;
  int n = static_cast<int>(word.size());
  for (const LtsRule& r : gBuckets[first - 32]) {
    int len = static_cast<int>(r.match.size());
    // A match longer than what remains is skipped. A 2-letter match at position 5 of a 5-letter
    // word ends at 6, which is past 5.
    if (pos + len - 1 > n) continue;
    bool same = true;
    for (int k = 0; k < len && same; ++k) same = BeloraAsciiUpper(word[pos - 1 + k]) == r.match[k];
    if (!same) continue;
    if (!LeftFits(word, r.left, pos - 1)) continue;
    if (!RightFits(word, r.right, pos + len)) continue;
    return &r;
  }
  return nullptr;
}

// Brazilian Portuguese has no open e or o after the stressed syllable
// (pérola, cérebro), and a final -is there is unstressed (lápis,
// Petrópolis); the rules see only a few letters around them, so the stress
// finder's position settles it here.
void ReduceAfterStress(std::vector<std::string>& list, size_t from) {
  for (size_t k = from; k < list.size(); ++k) {
    if (list[k] == "ee") list[k] = "e";
    else if (list[k] == "oo") list[k] = "o";
  }
  if (list.size() >= from + 2 && list.back() == "s2" && list[list.size() - 2] == "i") list[list.size() - 2] = "y";
}

}  // namespace

const LtsRule* LtsFindRule(std::string_view word, int position) {
  if (position < 1 || position > static_cast<int>(word.size())) return nullptr;
  return FindRule(word, position);
}

void LtsFreeRules() {
  for (auto& bucket : gBuckets) bucket.clear();
}

// Each line reads left(match)right=output|ignored. Left, match and right are cut to 5 characters
// and output to 20. Lines starting with ';' or lacking '(' are skipped. Without ')', the match
// runs to the line end and right and output stay empty.
void LtsLoadRuleText(std::string_view contents) {
  LtsFreeRules();
  for (const std::string& line : SplitLines(contents)) {
    if (!line.empty() && line[0] == ';') continue;
    size_t open = line.find('(');
    if (open == std::string::npos) continue;
    size_t close = line.find(')', open + 1);
    size_t matchEnd = close == std::string::npos ? line.size() : close;
    LtsRule r;
    r.left = line.substr(0, std::min<size_t>(open, 5));
    r.match = line.substr(open + 1, std::min<size_t>(matchEnd - open - 1, 5));
    // "()" gives no first character to pick a bucket by.
    if (r.match.empty()) continue;
    if (close != std::string::npos) {
      size_t eq = line.find('=', close + 1);
      size_t rightEnd = eq == std::string::npos ? line.size() : eq;
      r.right = line.substr(close + 1, std::min<size_t>(rightEnd - close - 1, 5));
      if (eq != std::string::npos) {
        size_t bar = line.find('|', eq + 1);
        size_t outEnd = bar == std::string::npos ? line.size() : bar;
        r.output = line.substr(eq + 1, std::min<size_t>(outEnd - eq - 1, 20));
      }
    }
    unsigned char first = U(r.match[0]);
    if (first < 32) continue;
    gBuckets[first - 32].push_back(std::move(r));
  }
}

// Rules are freed before reading, so a failed read leaves none loaded.
bool LtsLoadRules(const std::string& fileName) {
  LtsFreeRules();
  const std::optional<std::string> contents = ReadFileBytes(fileName);
  if (!contents) return false;
  LtsLoadRuleText(*contents);
  return true;
}

int LtsRuleCount() {
  size_t n = 0;
  for (const auto& bucket : gBuckets) n += bucket.size();
  return static_cast<int>(n);
}

// Each line is upper-cased and cut to 255 characters. Empty lines are skipped, but lines without
// '=' still count toward kBeloraMaxExceptions.
void LtsLoadExceptionText(std::string_view contents) {
  gExceptions.clear();
  for (const std::string& raw : SplitLines(contents)) {
    if (static_cast<int>(gExceptions.size()) >= kBeloraMaxExceptions) break;
    if (raw.empty()) continue;
    std::string line = BeloraUpper(std::string_view(raw).substr(0, 255));
    size_t eq = line.find('=');
    palavra_alias entry;
    if (eq == std::string::npos) {
      // Listed under a name no word can have, so it never matches.
      entry.palavra = "=" + line;
    } else {
      entry.palavra = line.substr(0, eq);
      size_t bar = line.find('|', eq + 1);
      entry.alias = line.substr(eq + 1, bar == std::string::npos ? std::string::npos : bar - eq - 1);
    }
    gExceptions.push_back(std::move(entry));
  }
  // Stable, so duplicates keep file order and lower_bound finds the first listed.
  std::stable_sort(gExceptions.begin(), gExceptions.end(),
                   [](const palavra_alias& a, const palavra_alias& b) { return a.palavra < b.palavra; });
}

bool LtsLoadExceptions(const std::string& fileName) {
  // Cleared first, so a failed read leaves an empty dictionary.
  gExceptions.clear();
  const std::optional<std::string> contents = ReadFileBytes(fileName);
  if (!contents) return false;
  LtsLoadExceptionText(*contents);
  return true;
}

int LtsExceptionCount() { return static_cast<int>(gExceptions.size()); }

// If CASA=KAZA is listed and CASAS is not, CASAS fails, then stem CASA with suffix S matches and
// gives KAZAS. A stem ending in neither S nor M, or an emptied stem, leaves word unchanged.
void LtsLookupException(std::string& word) {
  std::string stem = word;
  std::string suffix;
  while (true) {
    auto it = std::lower_bound(gExceptions.begin(), gExceptions.end(), stem,
                               [](const palavra_alias& a, const std::string& w) { return a.palavra < w; });
    if (it != gExceptions.end() && it->palavra == stem) {
      word = it->alias + suffix;
      return;
    }
    if (stem.empty() || (stem.back() != 'S' && stem.back() != 'M')) return;
    suffix.insert(suffix.begin(), stem.back());
    stem.pop_back();
    if (stem.empty()) return;
  }
}

// BLOQUEEI (n=8) ends I, E, E, so the result is 7, the second E. VIAGENS (n=7) is looked up as
// VIAGE plus M, that is VIAGEM. Both words share their first letters, so the position stays valid.
int LtsStressPosition(std::string_view word) {
  size_t n = word.size();
  auto aeo = [](char c) { return c == 'A' || c == 'E' || c == 'O'; };
  // Preterites of -ear and -oar verbs (bloqueei, abençoei): the finder would
  // walk back past the first vowel of the hiatus.
  if (n > 3 && word[n - 1] == 'I' && aeo(word[n - 2]) && aeo(word[n - 3])) return static_cast<int>(n) - 1;
  if (n > 3 && word.substr(n - 3) == "ENS") {
    std::string singular(word.substr(0, n - 2));
    singular += 'M';
    return ProsStressPosition(singular);
  }
  return ProsStressPosition(word);
}

// Positions with no rule are silent and advance by one. Otherwise the rule's output is split at
// '&' into separate lines, and pos skips the whole match.
void LtsConvertWord(std::string_view word, int stress, std::vector<std::string>& list) {
  int n = static_cast<int>(word.size());
  bool marked = stress < 1;  // no mark for a function word
  std::string buffer;
  size_t afterStress = 0;  // first line after the stressed rule's output; 0 until then
  int pos = 1;
  while (pos <= n) {
    const LtsRule* rule = FindRule(word, pos);
    if (rule == nullptr) {
      ++pos;
      continue;
    }
    // The mark goes inside a non-empty output only, so a rule with empty output at the stress
    // position passes the mark on to the next rule.
    bool stressedHere = !marked;
    std::string_view out = std::string_view(rule->output).substr(0, 11);
    for (char c : out) {
      if (!marked && pos >= stress) {
        buffer += '>';
        marked = true;
      }
      // With stress reached, output "k&a" gives the lines ">k" and "a".
      if (c == '&') {
        list.push_back(buffer);
        buffer.clear();
      } else {
        buffer += c;
      }
    }
    if (!out.empty()) {
      list.push_back(buffer);
      buffer.clear();
    }
    // The absolute index in list of the first line after the stressed rule's output.
    if (stressedHere && marked && afterStress == 0) afterStress = list.size();
    pos += static_cast<int>(rule->match.size());
  }
  // Runs before the word-end line is appended, so list.back() there is the word's last phoneme.
  if (afterStress > 0) ReduceAfterStress(list, afterStress);
  // The buffer is always empty here, giving the empty word-end line.
  list.push_back(buffer);
}

// Each item gets a ";"+item marker line, then its lines. Items of 4 characters or fewer give "__"
// and an empty line. A token starting with a space gets the marker only. Punctuation gives "_"
// followed by the character.
std::vector<std::string> LtsBuildPhonemeList(const std::vector<std::string>& patterns, bool useExceptions) {
  std::vector<std::string> list;
  for (const std::string& item : patterns) {
    list.push_back(";" + item);
    std::string token = BeloraUpper(item.size() > 4 ? item.substr(4) : "");
    if (token.empty()) {
      list.push_back("__");
      list.push_back("");
      continue;
    }
    char c = token[0];
    if (c == ' ') continue;
    if (std::string_view("!(),.:;?").find(c) != std::string_view::npos) {
      list.push_back(std::string("_") + c);
      continue;
    }
    if (useExceptions) LtsLookupException(token);
    int stress = ProsIsFunctionWord(token) ? 0 : LtsStressPosition(token);
    LtsConvertWord(token, stress, list);
  }
  list.push_back("__");

  // Starting at 3 keeps i-2 valid. When the line after a marker begins with a vowel, once any
  // leading '>' or '\xA8' is dropped, the line two before the marker becomes "r" if it was "r2"
  // and "z" if it was "s2". That line is normally the last phoneme of the previous word, before
  // its empty end line. The ++i skips the inspected line.
  for (size_t i = 3; i + 1 < list.size(); ++i) {
    if (list[i].empty() || list[i][0] != ';') continue;
    std::string next = list[i + 1];
    if (!next.empty() && (next[0] == '>' || next[0] == '\xA8')) next.erase(0, 1);
    if (!next.empty() && std::string_view("aeiouwy").find(next[0]) != std::string_view::npos) {
      std::string& prev = list[i - 2];
      if (prev == "r2") prev = "r";
      else if (prev == "s2") prev = "z";
    }
    ++i;
  }
  return list;
}

}  // namespace zentril
