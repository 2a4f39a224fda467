// How an acronym is read, decided by ear:
// - an entry of kAcronyms wins: the ones said as a word whose spelling the
//   rules would not get right (USP "úspi"), and the ones that look like a
//   word but are spelled (UTI, EUA);
// - two letters are spelled (SP, BA, PE) unless they make a Portuguese
//   word (EU, DE, SE), so a text in capitals still reads;
// - three to five letters are said as a word when they fall into
//   Portuguese syllables (ONU, FIFA, ENEM, SAMU) and spelled otherwise
//   (IBGE, INSS, OAB, IPTU); a coda here is only s, r, l, m, n, z or x;
// - longer words in capitals are words (ATENÇÃO, PETROBRAS).
#include "tts/belora_norm_acronym.h"

#include <array>
#include <cstring>

#include "tts/belora_norm_common.h"
#include "tts/belora_normalize.h"
#include "tts/belora_text.h"

namespace zentril {
namespace {

struct Acronym {
  const char* letters;
  const char* spoken;  // nullptr: spelled
};

constexpr std::array<Acronym, 17> kAcronyms = {{
    {"USP", "\xFAspi"},      {"ONG", "\xF4ngui"},     {"MEC", "m\xE9qui"},    {"CEP", "c\xE9pi"},
    {"PUC", "p\xFAqui"},     {"PIB", "p\xED" "bi"},      {"SESC", "s\xE9squi"},   {"SENAC", "sen\xE1qui"},
    {"AIDS", "\xE1idis"},    {"OK", "oqu\xEAi"},      {"COVID", "c\xF3vidi"},  {"UTI", nullptr},
    {"EUA", nullptr},        {"IPI", nullptr},        {"OEA", nullptr},        {"UFU", nullptr},
    {"CEO", nullptr},
}};

// Two-letter words of Portuguese, as they stand in a text in capitals.
constexpr std::array<const char*, 49> kTwoLetterWords = {
    "AO", "AS", "OS", "DA", "DE", "DO", "EM", "EU", "NA", "NO", "UM", "OU", "SE", "J\xC1", "L\xC1",
    "C\xC1", "S\xD3", "TU", "V\xCA", "D\xC1", "P\xC9", "F\xC9", "P\xC1", "P\xD3", "NU", "TE", "ME", "VI",
    "IR", "A\xCD", "AI", "OI", "H\xC1", "U\xC9", "N\xD3", "AH", "OH", "EH", "T\xC1", "N\xC9", "P\xD4",
    "X\xD4", "D\xCA", "L\xCA", "\xC0S", "V\xD3", "V\xD4", "T\xD4", "M\xC1"};

constexpr std::array<const char*, 19> kOnsets = {"BR", "CR", "DR", "FR", "GR", "PR", "TR", "VR", "BL", "CL",
                                                 "FL", "GL", "PL", "CH", "LH", "NH", "PN", "PS", "GN"};

bool IsVowel(char c) { return BeloraIsLetter(c) && !BeloraIsConsonantLetter(c); }

bool IsCoda(char c) { return std::strchr("SRLMNZX", c) != nullptr; }

// Can the word (capitals) from k be cut into syllables of Portuguese?
bool Syllables(std::string_view w, size_t k) {
  if (k == w.size()) return true;
  std::array<size_t, 3> onsets{};
  size_t count = 0;
  if (k + 1 < w.size()) {
    std::string_view two = w.substr(k, 2);
    for (const char* o : kOnsets)
      if (two == o) onsets[count++] = 2;
    if ((two == "QU" || two == "GU") && k + 2 < w.size() && IsVowel(w[k + 2])) onsets[count++] = 2;
  }
  if (BeloraIsConsonantLetter(w[k])) onsets[count++] = 1;
  if (IsVowel(w[k])) onsets[count++] = 0;
  for (size_t c = 0; c < count; ++c) {
    size_t v = k + onsets[c];
    size_t vowels = 0;
    while (v < w.size() && IsVowel(w[v]) && vowels < 3) ++v, ++vowels;
    if (vowels == 0) continue;
    if (Syllables(w, v)) return true;
    for (size_t coda = 1; coda <= 2 && v + coda <= w.size(); ++coda) {
      if (!IsCoda(w[v + coda - 1])) break;
      if (coda == 2 && !(w[v] == 'N' && w[v + 1] == 'S')) break;
      if (Syllables(w, v + coda)) return true;
    }
  }
  return false;
}

bool IsCapitals(std::string_view w) {
  for (char c : w)
    if (!BeloraIsLetter(c) || BeloraUpper(c) != c) return false;
  return true;
}

bool IsTitleWord(std::string_view w) {
  if (w.size() < 2 || BeloraUpper(w[0]) != w[0]) return false;
  for (size_t k = 1; k < w.size(); ++k)
    if (BeloraLower(w[k]) != w[k]) return false;
  return true;
}

// I, V and X only, in the strict form, 1 to 39.
int RomanValue(std::string_view w) {
  static constexpr std::array<const char*, 10> kUnits = {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
  size_t k = 0;
  int tens = 0;
  while (k < w.size() && w[k] == 'X' && tens < 3) ++k, ++tens;
  std::string_view rest = w.substr(k);
  for (int u = 0; u < 10; ++u)
    if (rest == kUnits[static_cast<size_t>(u)]) return tens * 10 + u > 0 ? tens * 10 + u : 0;
  return 0;
}

// The word that ends just before position k (blanks skipped), and where it
// starts; empty when punctuation or the start of the text comes first.
std::string_view WordBefore(std::string_view t, size_t k, size_t& start) {
  while (k > 0 && t[k - 1] == ' ') --k;
  size_t s = k;
  while (s > 0 && BeloraIsLetter(t[s - 1])) --s;
  start = s;
  return t.substr(s, k - s);
}

bool IsContextWord(std::string_view w) {
  static constexpr std::array<const char*, 13> kWords = {"S\xC9" "CULO", "S\xC9" "CULOS", "CAP\xCDTULO", "VOLUME",
                                                         "TOMO", "PARTE", "ATO", "LIVRO", "DOM", "PAPA", "REI",
                                                         "RAINHA", "DONA"};
  std::string up = BeloraUpper(w);
  for (const char* k : kWords)
    if (up == k) return true;
  return false;
}

}  // namespace

std::string NormSpell(std::string_view word) {
  std::string out;
  for (char c : word) {
    std::string name = BeloraTrim(NormCharName(c).value_or(""));
    if (name.empty()) continue;
    if (!out.empty()) out += ' ';
    out += name;
  }
  return out;
}

std::optional<std::string> NormReadRoman(std::string_view t, size_t pos, size_t end) {
  std::string_view w = t.substr(pos, end - pos);
  const int value = RomanValue(w);
  if (value == 0 || !NormBoundaryAt(t, end)) return std::nullopt;
  size_t start = 0;
  std::string_view before = WordBefore(t, pos, start);
  bool numeral = IsContextWord(before);
  if (!numeral && IsTitleWord(before)) {
    // A lone I, V or X follows a name only when another name or a title
    // stands before it ("Dom Pedro I", "Papa Pio X"), not "Projeto X".
    size_t s2 = 0;
    std::string_view earlier = WordBefore(t, start, s2);
    numeral = w.size() > 1 || (earlier.size() > 2 && IsTitleWord(earlier)) || IsContextWord(earlier);
  }
  if (!numeral) return std::nullopt;
  // Kings, popes and centuries: ordinal up to ten, cardinal above.
  return value <= 10 ? NormOrdinalWords(value, false) : NormSquash(NormCardinalWords(value));
}

std::optional<std::string> NormReadAcronym(std::string_view word) {
  if (word.size() < 2 || !IsCapitals(word)) return std::nullopt;
  for (const Acronym& a : kAcronyms) {
    if (word == a.letters) return a.spoken ? std::string(a.spoken) : NormSpell(word);
  }
  if (word.size() == 2) {
    for (const char* w : kTwoLetterWords)
      if (word == w) return std::nullopt;
    return NormSpell(word);
  }
  if (word.size() > 5 || Syllables(word, 0)) return std::nullopt;
  return NormSpell(word);
}

}  // namespace zentril
