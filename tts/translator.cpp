// Word-to-diphone translator. A run of words is first rewritten so that
// every accented letter is its base letter followed by an accent mark (the
// DOS and Windows code pages read alike), then cut into words; each word
// may be replaced by its exception, gets its stressed vowel upper-cased by
// a small state machine that scans from the end, and is either spelled
// (no vowel) or converted letter by letter with the rules.
//
// Rules live in 64 buckets by the first character of their match (codes 32
// to 95); within a bucket they keep the file's order, and the first rule
// that fits wins, so specific rules come before general ones in the file.
#include "tts/translator.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/readfile.h"

namespace zentril {
namespace {

// Fields are cut to these lengths when loaded. The left context is read leftwards from the letter
// before the match, and the right context from the letter after it; both hold context symbols or
// upper-case letters.
struct DiphoneRule {
  std::string left;    // up to 5
  std::string match;   // up to 5
  std::string right;   // up to 5
  std::string output;  // up to 11
};

// The word must be in the lower-case, accent-mark form that ReadWord produces, or the lookup never
// finds it.
struct palavra_alias {
  std::string word;
  std::string alias;
};

// Buckets cover character codes 32 to 95, which include the upper-case letters but none of the
// lower-case ones; letters are upper-cased before a lookup.
constexpr size_t kBuckets = 64;
constexpr size_t kMaxExceptions = 15000;
constexpr size_t kMaxExceptionLine = 255;

std::array<std::vector<DiphoneRule>, kBuckets>& Rules() {
  static std::array<std::vector<DiphoneRule>, kBuckets> rules;
  return rules;
}

std::vector<palavra_alias>& Exceptions() {
  static std::vector<palavra_alias> table;
  return table;
}

bool IsVowel(char c) {
  switch (c) {
    case 'A': case 'E': case 'I': case 'O': case 'U':
    case 'a': case 'e': case 'i': case 'o': case 'u': return true;
    default: return false;
  }
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsConsonant(char c) { return IsLetter(c) && !IsVowel(c); }
bool IsAccent(char c) { return c == '"' || c == '\'' || c == '^' || c == '`' || c == '~'; }
bool IsPause(char c) {
  return c == ' ' || c == '!' || c == ',' || c == '.' || c == ':' || c == ';' || c == '?';
}
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Bytes 128-255 as base letter and accent mark ("" for no mapping; "\xE7"
// is the c with cedilla, written out as "ss").
const std::array<const char*, 128>& HighMap() {
  static const std::array<const char*, 128> map = [] {
    std::array<const char*, 128> m{};
    m.fill("");
    const char* dos[] = {"\xE7", "u\"", "e'", "a^", "a~", "a`", "a'", "\xE7", "e^", "e\"", "e`", "i\"", "i^", "i`",
                         "a~",   "a'",  "e'", "ae", "-",  "o^", "o~", "o`", "u^",   "u`", "y-", "o~", "u\""};
    for (size_t i = 0; i < std::size(dos); ++i) m[i] = dos[i];
    const char* acute[] = {"a'", "i'", "o'", "u'", "nh", "nh"};
    for (size_t i = 0; i < std::size(acute); ++i) m[160 - 128 + i] = acute[i];
    m[167 - 128] = "\xA7";
    m[168 - 128] = "?";
    m[171 - 128] = "\xAA";
    m[173 - 128] = "!";
    m[174 - 128] = "\"";
    m[175 - 128] = "\"";
    m[187 - 128] = "\xBA";
    m[191 - 128] = "?";
    const char* upper[] = {"a`", "a'", "a^", "a~", "a~", "a",  "ae", "\xE7", "e`", "e'", "e^", "e\"", "i`", "i'", "i^", "i\"",
                           "",   "nh", "o`", "o'", "o^", "o~", "o`", "x",    "0",  "u`", "u'", "u^",  "u",  "",   "",   ""};
    for (size_t i = 0; i < std::size(upper); ++i) {
      m[192 - 128 + i] = upper[i];
      m[224 - 128 + i] = upper[i];
    }
    return m;
  }();
  return map;
}

std::string Preprocess(std::string_view text) {
  // A control byte or an unmapped byte becomes blank, zero byte, blank. ReadWord then reads the
  // zero byte as a one-character word, which Spellable accepts, and Spell writes it as "[ /_", the
  // zero byte and "]".
  static const std::string kUnmapped(" \0 ", 3);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    const auto code = static_cast<unsigned char>(c);
    const bool letterBefore = i > 0 && IsLetter(text[i - 1]);
    const bool letterAfter = i + 1 < text.size() && IsLetter(text[i + 1]);
    // W and Y next to a letter are read as vowels, so "show" becomes "shou"; a lone w or y stays
    // as it is.
    if ((c == 'W' || c == 'w') && (letterBefore || letterAfter)) c = 'u';
    if ((c == 'Y' || c == 'y') && (letterBefore || letterAfter)) c = 'i';
    // An apostrophe after d is dropped, so "D'Avila" becomes "DAvila"; anywhere else an apostrophe
    // stays as an accent mark.
    if (c == '\'' && i > 0 && (text[i - 1] == 'D' || text[i - 1] == 'd')) continue;
    if (code < 32) {
      out += kUnmapped;
    } else if (code < 128) {
      out += c;
    } else {
      const std::string_view mapped = HighMap()[code - 128];
      if (mapped.empty())
        out += kUnmapped;
      else if (mapped == "\xE7")
        out += "ss";
      else
        out += mapped;
    }
  }
  return out;
}

struct Word {
  std::string text;
  int vowels = 0;
  bool accented = false;
};

// Skips blanks; a non-letter is a word of its own, one character long. Otherwise it gathers
// letters and accent marks in lower case, counting vowels, and sets accented when a mark other
// than "\"" follows: "cafe'" gives 2 vowels and accented.
bool ReadWord(const std::string& text, size_t& pos, Word& word) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos >= text.size()) return false;
  word = Word{};
  const char first = Lower(text[pos]);
  if (!IsLetter(first)) {
    word.text = std::string(1, first);
    ++pos;
    return true;
  }
  while (pos < text.size() && (IsLetter(text[pos]) || IsAccent(text[pos]))) {
    const char c = Lower(text[pos]);
    if (IsVowel(c)) ++word.vowels;
    word.text += c;
    ++pos;
    if (pos < text.size() && IsAccent(text[pos]) && text[pos] != '"') word.accented = true;
  }
  return true;
}

// An alias carries its own accent marks, so the word's counts are taken
// again from it.
void Recount(Word& word) {
  // Upper-case vowels in an alias also count as accented, so an alias can fix the stressed vowel
  // itself and MarkStress then leaves it alone.
  word.vowels = 0;
  word.accented = false;
  for (size_t i = 0; i < word.text.size(); ++i) {
    if (IsVowel(word.text[i])) ++word.vowels;
    if ((IsAccent(word.text[i]) && word.text[i] != '"') || (IsVowel(word.text[i]) && Upper(word.text[i]) == word.text[i]))
      word.accented = true;
  }
}

// Tries the whole word, then drops one final s or m at a time and keeps it as a suffix: "casas"
// tries "casas", then "casa", and if "casa" is listed the result is its alias plus "s". Any other
// final letter ends the search.
void LookupException(Word& entry) {
  const std::vector<palavra_alias>& table = Exceptions();
  std::string& word = entry.text;
  std::string stem = word;
  std::string suffix;
  while (!stem.empty()) {
    auto it = std::lower_bound(table.begin(), table.end(), stem,
                               [](const palavra_alias& e, const std::string& w) { return e.word < w; });
    if (it != table.end() && it->word == stem) {
      word = it->alias + suffix;
      Recount(entry);
      return;
    }
    const char last = stem.back();
    if (last != 's' && last != 'm') return;
    suffix.insert(suffix.begin(), last);
    stem.pop_back();
  }
}

// Upper-cases the stressed vowel of a word without accent marks.
void MarkStress(Word& word) {
  std::string& w = word.text;
  if (word.accented || w.empty()) return;
  // One-vowel words are left alone except those ending in l, so "sol" becomes "sOl".
  if (word.vowels < 2 && !(word.vowels == 1 && w.back() == 'l')) return;
  auto at = [&](long i) { return i >= 0 && i < static_cast<long>(w.size()) ? w[static_cast<size_t>(i)] : '\0'; };
  auto mark = [&](long i) {
    if (i >= 0 && i < static_cast<long>(w.size())) w[static_cast<size_t>(i)] = Upper(w[static_cast<size_t>(i)]);
  };
  auto guPair = [&](long i) { return at(i) == 'u' && (at(i - 1) == 'g' || at(i - 1) == 'q'); };
  int state = 0;
  // Scans from the last letter leftwards. The state records the ending seen so far, and states 6
  // and 7 mark the vowel one or two places to the right of the current letter. For "casa": the
  // last a gives 5, s keeps 5, the first a gives 6, and at c position 1 is marked, giving "cAsa".
  for (long i = static_cast<long>(w.size()) - 1; i >= 0; --i) {
    const char c = at(i);
    switch (state) {
      case 0:
        if (c == 'a' || c == 'e' || c == 'o') state = 5;
        else if (c == 'i' || c == 'u') state = 3;
        else if (c == 'l' || c == 'n' || c == 'r' || c == 'x' || c == 'z') state = 1;
        else if (c == 'm') state = 2;
        else if (c == 's') state = 4;
        break;
      // After a final l, n, r, x or z, the nearest vowel before it is stressed, so "papel" becomes
      // "papEl".
      case 1:
        if (IsVowel(c)) state = 6;
        break;
      case 2:
        if (c == 'a' || c == 'e') state = 5;
        else if (c == 'i' || c == 'u') state = 3;
        else if (c == 'o') state = 6;
        break;
      case 3:
        // After a final i or u, a consonant or a gu/qu pair before it stresses that i or u ("tatu"
        // becomes "tatU", "aqui" becomes "aquI"); a vowel before it is stressed instead ("pai"
        // becomes "pAi").
        state = IsConsonant(c) || guPair(i) ? 7 : 6;
        break;
      case 4:
        if (c == 'a' || c == 'e' || c == 'o') state = 5;
        else if (c == 'i' || c == 'u') state = 3;
        break;
      case 5:
        if (c == 'a' || c == 'e' || c == 'o') state = 6;
        else if (c == 'i' || c == 'u') state = 8;
        break;
      case 6: mark(i + 1); return;
      case 7: mark(i + 2); return;
      // A final a, e or o with i or u before it: the i or u is stressed when a consonant or gu/qu
      // comes before it, or when an l, m, n, r or z follows it with another consonant after that.
      // So "fazia" becomes "fazIa".
      case 8: {
        const char two = at(i + 2);
        const char three = at(i + 3);
        const bool pairOk = (two == 'l' || two == 'm' || two == 'n' || two == 'r' || two == 'z') &&
                            !(two == 'n' && three == 'h') && !(two == 'r' && three == 'r');
        if (IsConsonant(c) || guPair(i) || (pairOk && IsConsonant(three) && three != 'h'))
          state = 7;
        else
          state = 6;
        break;
      }
      default: break;
    }
  }
}

// Words with no vowel, made only of consonants and pause characters, are spelled letter by letter;
// so is the one-byte zero word from Preprocess.
bool Spellable(const std::string& w) {
  if (w.empty() || w[0] == '\0') return true;
  return std::all_of(w.begin(), w.end(), [](char c) { return IsConsonant(c) || IsPause(c); });
}

// Word positions are 1-based; 0 and size+1 are outside.
struct Scan {
  const std::string& w;
  long n() const { return static_cast<long>(w.size()); }
  bool outside(long i) const { return i < 1 || i > n(); }
  // Positions outside the word read as a zero byte, so contexts can look past either end without a
  // bounds check.
  char at(long i) const { return outside(i) ? '\0' : w[static_cast<size_t>(i - 1)]; }
};

// Each symbol tests the letters from i rightwards. "#" is one or more vowels or marks, "%" the
// word's end, "&" one of l n m r z, and "+" e or i with an optional mark. "*" is a consonant other
// than r or l, and "[" a consonant other than h or the end; neither of these two moves on. "\\" is
// an optional s. Any other symbol must equal the upper-cased letter.
bool RightFits(const Scan& s, const std::string& ctx, long i) {
  for (char sym : ctx) {
    const char c = s.at(i);
    switch (sym) {
      case '#':
        if (s.outside(i) || !(IsVowel(c) || IsAccent(c))) return false;
        while (!s.outside(i) && (IsVowel(s.at(i)) || IsAccent(s.at(i)))) ++i;
        break;
      case '%':
        if (!s.outside(i)) return false;
        break;
      case '&':
        if (s.outside(i) || std::string_view("lnmrzLNMRZ").find(c) == std::string_view::npos) return false;
        ++i;
        break;
      case '*':
        if (s.outside(i) || !IsConsonant(c) || Lower(c) == 'r' || Lower(c) == 'l') return false;
        break;
      case '+':
        if (s.outside(i) || std::string_view("EIei").find(c) == std::string_view::npos) return false;
        i += IsAccent(s.at(i + 1)) && !s.outside(i + 1) ? 2 : 1;
        break;
      case '[':
        if (!s.outside(i) && !(IsConsonant(c) && Lower(c) != 'h')) return false;
        break;
      case '\\':
        if (!s.outside(i) && Lower(c) == 's') ++i;
        break;
      default:
        if (s.outside(i) || Upper(c) != sym) return false;
        ++i;
        break;
    }
  }
  return true;
}

// Reads its symbols from last to first, moving left from i. "]" is a or o, optionally followed by
// a mark. "_" is an optional vowel with its mark, and it also fits at the word's start. "|" is one
// of n r s. "#", "%" and letters work as on the right.
bool LeftFits(const Scan& s, const std::string& ctx, long i) {
  for (auto it = ctx.rbegin(); it != ctx.rend(); ++it) {
    const char sym = *it;
    const char c = s.at(i);
    switch (sym) {
      case '#':
        if (s.outside(i) || !(IsVowel(c) || IsAccent(c))) return false;
        while (!s.outside(i) && (IsVowel(s.at(i)) || IsAccent(s.at(i)))) --i;
        break;
      case '%':
        if (!s.outside(i)) return false;
        break;
      case ']': {
        auto back = [](char x) { return x == 'A' || x == 'O' || x == 'a' || x == 'o'; };
        if (!s.outside(i) && back(c)) {
          --i;
        } else if (!s.outside(i) && IsAccent(c) && !s.outside(i - 1) && back(s.at(i - 1))) {
          i -= 2;
        } else {
          return false;
        }
        break;
      }
      case '_':
        if (s.outside(i)) break;
        if (IsVowel(c)) {
          --i;
        } else if (IsAccent(c) && !s.outside(i - 1) && IsVowel(s.at(i - 1))) {
          i -= 2;
        } else {
          return false;
        }
        break;
      case '|':
        if (s.outside(i) || std::string_view("nrsNRS").find(c) == std::string_view::npos) return false;
        --i;
        break;
      default:
        if (s.outside(i) || Upper(c) != sym) return false;
        --i;
        break;
    }
  }
  return true;
}

// The bucket comes from the upper-cased letter, and the match compares upper-cased letters, so
// rules only fit when written in upper case. The first rule in file order whose match, left and
// right contexts all fit is used.
const DiphoneRule* FindRule(const Scan& s, long pos) {
  const auto key = static_cast<unsigned char>(Upper(s.at(pos)));
  if (key < 32 || key > 95) return nullptr;
  for (const DiphoneRule& r : Rules()[key - 32]) {
    bool same = true;
    for (size_t k = 0; k < r.match.size() && same; ++k) {
      const long j = pos + static_cast<long>(k);
      same = !s.outside(j) && Upper(s.at(j)) == r.match[k];
    }
    if (!same) continue;
    if (!LeftFits(s, r.left, pos - 1)) continue;
    if (!RightFits(s, r.right, pos + static_cast<long>(r.match.size()))) continue;
    return &r;
  }
  return nullptr;
}

void Convert(const std::string& w, std::string& out) {
  const Scan s{w};
  out += '[';
  long pos = 1;
  while (pos <= s.n()) {
    const char c = s.at(pos);
    // Without a rule the letter plays its own recording: "a" gives " /_A".
    std::string piece = std::string(" /_") + Upper(c);
    const DiphoneRule* rule = FindRule(s, pos);
    if (rule) piece = rule->output;
    // An upper-case vowel in the word is the stressed one; the first vowel of its piece is
    // upper-cased so the stress reaches the diphone text.
    if (c >= 'A' && c <= 'Z' && IsVowel(c)) {
      auto v = std::find_if(piece.begin(), piece.end(), IsVowel);
      if (v != piece.end()) *v = Upper(*v);
    }
    out += piece;
    // A rule's match is never empty, because the loader skips "()", so pos always advances.
    pos += rule ? static_cast<long>(rule->match.size()) : 1;
    if (pos <= s.n()) out += '/';
  }
  out += ']';
}

// Each character becomes its own bracketed group, so "ng" gives "[ /_n][ /_g]", which the unit
// walker plays as recordings with a pause between them.
void Spell(const std::string& w, std::string& out) {
  for (char c : w) {
    out += "[ /_";
    out += c;
    out += ']';
  }
}

}  // namespace

void DiphoneRulesFree() {
  for (auto& bucket : Rules()) bucket.clear();
}

void DiphoneExceptionsFree() { Exceptions().clear(); }

void DiphoneRulesLoadText(std::string_view text) {
  DiphoneRulesFree();
  for (const std::string& line : SplitLines(text)) {
    if (line.empty() || line[0] == ';') continue;
    const size_t open = line.find('(');
    if (open == std::string::npos) continue;
    const size_t close = line.find(')', open + 1);
    if (close == std::string::npos || close == open + 1) continue;
    const size_t eq = line.find('=', close + 1);
    DiphoneRule r;
    // Context fields take the first 5 characters of their text, and the output takes the first 11.
    // Example: "#(SS)#=s" gives left "#", match "SS", right "#" and output "s".
    r.left = line.substr(0, std::min<size_t>(open, 5));
    r.match = line.substr(open + 1, std::min<size_t>(close - open - 1, 5));
    if (eq != std::string::npos) {
      r.right = line.substr(close + 1, std::min<size_t>(eq - close - 1, 5));
      const size_t bar = line.find('|', eq + 1);
      r.output = line.substr(eq + 1, std::min<size_t>((bar == std::string::npos ? line.size() : bar) - eq - 1, 11));
    } else {
      // A line without "=" keeps the rest as right context and gets an empty output, so its
      // matched letters then write nothing.
      r.right = line.substr(close + 1, 5);
    }
    // The bucket key is not upper-cased here, so a rule whose match starts with a lower-case
    // letter is dropped.
    const auto key = static_cast<unsigned char>(r.match[0]);
    if (key < 32 || key > 95) continue;
    Rules()[key - 32].push_back(std::move(r));
  }
}

bool DiphoneRulesLoad(const std::string& fileName) {
  const std::optional<std::string> text = ReadFileBytes(fileName);
  if (!text) {
    DiphoneRulesFree();
    return false;
  }
  DiphoneRulesLoadText(*text);
  return true;
}

void DiphoneExceptionsLoadText(std::string_view text) {
  std::vector<palavra_alias>& table = Exceptions();
  table.clear();
  for (std::string line : SplitLines(text)) {
    // At most 15000 entries are kept, and each line is cut to 255 characters before it is parsed.
    if (table.size() >= kMaxExceptions) break;
    if (line.size() > kMaxExceptionLine) line.resize(kMaxExceptionLine);
    const size_t eq = line.find('=');
    // Comment lines, lines without "=" and lines starting with "=" are skipped; the alias ends at
    // "|" if there is one.
    if (line.empty() || line[0] == ';' || eq == std::string::npos || eq == 0) continue;
    const size_t bar = line.find('|', eq + 1);
    table.push_back({line.substr(0, eq), line.substr(eq + 1, (bar == std::string::npos ? line.size() : bar) - eq - 1)});
  }
  // The sort is stable, so of two lines with the same word, the lookup's lower_bound finds the
  // earlier one.
  std::stable_sort(table.begin(), table.end(),
                   [](const palavra_alias& a, const palavra_alias& b) { return a.word < b.word; });
}

bool DiphoneExceptionsLoad(const std::string& fileName) {
  const std::optional<std::string> text = ReadFileBytes(fileName);
  if (!text) {
    DiphoneExceptionsFree();
    return false;
  }
  DiphoneExceptionsLoadText(*text);
  return true;
}

std::string WordsToDiphones(std::string_view text) {
  const std::string pre = Preprocess(text);
  std::string out;
  size_t pos = 0;
  Word word;
  while (ReadWord(pre, pos, word)) {
    // Exceptions are looked up before stress marking, so an alias's own marks or capitals keep
    // MarkStress from marking the word again.
    LookupException(word);
    MarkStress(word);
    if (Spellable(word.text))
      Spell(word.text, out);
    else
      Convert(word.text, out);
  }
  return out;
}

}  // namespace zentril
