// The prosody file is read section by section. Every fault refuses the whole
// file (the engine then keeps quiet rather than speak with half a table),
// except a duration that is not a number, which is reported and taken as 100.
#include "tts/belora_prosody.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/readfile.h"
#include "tts/belora_text.h"

namespace zentril {

namespace {

// The tables that ProsLoadText fills and that the accessors, ProsTokenize, ProsAssignPatterns and
// ProsDurationOf read. A load clears them first, so a file refused partway keeps only the sections
// read before the fault.
std::vector<BeloraDuration> gDurations;
std::vector<TChave> gClasses;
std::vector<TProsodia> gRules;
int gBasePitch = 230;
// Not reset by a load: it keeps its last values until a TABHERTZ line replaces all ten.
std::array<int, 10> gLevels{};
BeloraDeclination gDeclination;

std::function<void(const std::string&)> gMessageHandler;

void Show(const std::string& message) {
  if (gMessageHandler) {
    gMessageHandler(message);
  } else {
    std::string utf8 = BeloraToUtf8(message);
    std::fprintf(stderr, "%s\n", utf8.c_str());
  }
}

// The lines of one section: after the first line that, trimmed, equals the
// header, up to the next line that begins with "[". Empty lines and lines
// beginning with "*" or ";" are left out.
bool SectionLines(const std::vector<std::string>& lines, std::string_view header,
                  std::vector<std::string>& out) {
  // Only the first matching header counts, so a repeated section is ignored. Lines are appended to
  // out, which is why the loader clears section before each call.
  size_t i = 0;
  while (i < lines.size() && BeloraTrim(lines[i]) != header) ++i;
  if (i == lines.size()) return false;
  for (++i; i < lines.size() && (lines[i].empty() || lines[i][0] != '['); ++i) {
    const std::string& l = lines[i];
    if (l.empty() || l[0] == '*' || l[0] == ';') continue;
    out.push_back(l);
  }
  return true;
}

// Accepts exactly three digits, the first of which may be '?', as in "?53"; "5?3" and "53" are
// refused.
bool ValidPattern(const std::string& p) {
  if (p.size() != 3) return false;
  for (size_t k = 0; k < 3; ++k) {
    if (BeloraIsDigit(p[k])) continue;
    if (k == 0 && p[k] == '?') continue;
    return false;
  }
  return true;
}

// Needs exactly ten comma-separated integers: an eleventh item fails at n == 10, and fewer fail
// the final check. Entries are written as they are parsed, so the caller passes a scratch array.
bool ParseLevels(std::string_view text, std::array<int, 10>& levels) {
  int n = 0;
  while (true) {
    size_t comma = text.find(',');
    std::string item = BeloraTrim(text.substr(0, comma));
    if (n == 10 || !BeloraParseInt(item, levels[n])) return false;
    ++n;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return n == 10;
}

// "per second, maximum": two integers from 0 to 100.
bool ParseDeclination(std::string_view text, BeloraDeclination& out) {
  // Splits at the first comma only: "5, 30" gives 5 and 30, while "5,30,2" fails because "30,2" is
  // not a whole integer. out is written only on success.
  size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  BeloraDeclination d;
  if (!BeloraParseInt(BeloraTrim(text.substr(0, comma)), d.percentPerSecond) ||
      !BeloraParseInt(BeloraTrim(text.substr(comma + 1)), d.maximumPercent))
    return false;
  if (d.percentPerSecond < 0 || d.percentPerSecond > 100 || d.maximumPercent < 0 || d.maximumPercent > 100)
    return false;
  out = d;
  return true;
}

// Tokens look like "[SU]casa", so bytes 1 and 2 are the class: "[SU]casa" gives "SU" and "[--]"
// gives "--". Anything shorter than three bytes has no class.
std::string ClassOf(const std::string& item) { return item.size() >= 3 ? item.substr(1, 2) : ""; }

bool IsVowel(char c) {
  switch (static_cast<unsigned char>(c)) {
    case 'a': case 'e': case 'i': case 'o': case 'u': case 'w': case 'y': case 0xFC:
      return true;
    default:
      return false;
  }
}

bool IsAccentedVowel(char c) {
  switch (c) {
    case '\xE0': case '\xE1': case '\xE2': case '\xE3': case '\xE9': case '\xEA': case '\xED': case '\xF3': case '\xF4': case '\xF5': case '\xFA':
      return true;
    default:
      return false;
  }
}

bool IsAeo(char c) { return c == 'a' || c == 'e' || c == 'o'; }

}  // namespace

void ProsSetMessageHandler(std::function<void(const std::string&)> handler) {
  gMessageHandler = std::move(handler);
}

bool ProsLoad(const std::string& fileName) {
  const std::optional<std::string> contents = ReadFileBytes(fileName);
  if (!contents) {
    gBasePitch = 230;
    gDeclination = {};
    gDurations.clear();
    gClasses.clear();
    gRules.clear();
    Show("Configura\xE7\xE3o da pros\xF3" "dia n\xE3o foi achada");
    return false;
  }
  return ProsLoadText(*contents);
}

bool ProsLoadText(std::string_view contents) {
  gBasePitch = 230;
  gDeclination = {};
  gDurations.clear();
  gClasses.clear();
  gRules.clear();
  std::vector<std::string> lines = SplitLines(contents);

  std::vector<std::string> section;
  // Each section is searched from the top of the file, so the three sections may come in any
  // order, but all three are required.
  if (!SectionLines(lines, "[DURA\xC7\xC3O]", section)) {
    Show("Dura\xE7\xE3o dos difones errada ou ausente");
    return false;
  }
  for (const std::string& line : section) {
    size_t eq = line.find('=');
    // A line without '=' or a 100th duration refuses the whole file.
    if (eq == std::string::npos || static_cast<int>(gDurations.size()) >= kBeloraMaxDurations) {
      Show("Configura\xE7\xE3o da pros\xF3" "dia: fonema errado: " + line);
      return false;
    }
    BeloraDuration d;
    // The name is trimmed and cut to two bytes, so "aa1 = 80" is stored as "aa" with 80 ms, and
    // ProsDurationOf compares against the cut name.
    d.name = BeloraTrim(line.substr(0, eq)).substr(0, 2);
    if (!BeloraParseInt(BeloraTrim(line.substr(eq + 1)), d.ms)) {
      Show("Configura\xE7\xE3o da pros\xF3" "dia: fonema errado: " + line);
      d.ms = 100;
    }
    gDurations.push_back(d);
  }

  section.clear();
  if (!SectionLines(lines, "[CHAVES]", section)) {
    Show("Pros\xF3" "dia: palavras chaves ausentes");
    return false;
  }
  for (const std::string& line : section) {
    size_t eq = line.find('=');
    if (eq == std::string::npos || static_cast<int>(gClasses.size()) >= kBeloraMaxClasses) {
      Show("Configura\xE7\xE3o da pros\xF3" "dia: chave errada: " + line);
      return false;
    }
    // Both sides are upper-cased and the class is cut to two bytes, so "casa = su" becomes key
    // CASA with class SU.
    gClasses.push_back({BeloraUpper(BeloraTrim(line.substr(0, eq))),
                        BeloraUpper(BeloraTrim(line.substr(eq + 1))).substr(0, 2)});
  }
  // Sorting by key lets ProsTokenize use lower_bound. The stable sort keeps duplicate keys in file
  // order, so the first one listed is the one found.
  std::stable_sort(gClasses.begin(), gClasses.end(),
                   [](const TChave& a, const TChave& b) { return a.key < b.key; });

  section.clear();
  if (!SectionLines(lines, "[PROS\xD3" "DIA]", section)) {
    Show("Pros\xF3" "dia: especifica\xE7\xF5" "es ausentes");
    return false;
  }
  for (const std::string& raw : section) {
    std::string line = BeloraUpper(raw);
    if (line.starts_with("HERTZ=")) {
      if (!BeloraParseInt(BeloraTrim(line.substr(6)), gBasePitch)) {
        Show("Configura\xE7\xE3o da pros\xF3" "dia: chave errada: " + raw);
        return false;
      }
      continue;
    }
    if (line.starts_with("TABHERTZ=")) {
      std::array<int, 10> levels{};
      // Parsed into a local array so that a bad TABHERTZ line leaves gLevels untouched.
      if (!ParseLevels(std::string_view(line).substr(9), levels)) {
        Show("Configura\xE7\xE3o da pros\xF3" "dia: chave errada: " + raw);
        return false;
      }
      gLevels = levels;
      continue;
    }
    // Upper-cased, the accented spelling reads DECL\xCDNIO.
    const size_t eq = line.find('=');
    const std::string key = BeloraTrim(line.substr(0, eq));
    if (eq != std::string::npos && (key == "DECLINIO" || key == "DECL\xCDNIO")) {
      if (!ParseDeclination(std::string_view(line).substr(eq + 1), gDeclination)) {
        Show("Configura\xE7\xE3o da pros\xF3" "dia: chave errada: " + raw);
        return false;
      }
      continue;
    }
    // Every remaining line is a rule of the form "before|current|after=pattern"; a 301st rule
    // refuses the file.
    if (eq == std::string::npos || static_cast<int>(gRules.size()) >= kBeloraMaxPatternRules) {
      Show("Configura\xE7\xE3o da pros\xF3" "dia: chave errada: " + raw);
      return false;
    }
    TProsodia rule;
    rule.pattern = BeloraTrim(line.substr(eq + 1));
    if (!ValidPattern(rule.pattern)) {
      Show("Configura\xE7\xE3o da pros\xF3" "dia: chave errada: " + raw);
      return false;
    }
    std::string keys = BeloraTrim(line.substr(0, eq));
    // Splits on '|' into at most three keys, each cut to three bytes; missing keys stay empty and
    // fit anything. "SU||VB=?53" gives SU, empty and VB; "SU=555" fills only the before slot.
    for (size_t k = 0; k < 3; ++k) {
      size_t bar = keys.find('|');
      rule.keys[k] = keys.substr(0, std::min<size_t>(bar, 3));
      if (bar == std::string::npos) break;
      keys.erase(0, bar + 1);
    }
    // Rules keep file order, which ProsAssignPatterns uses as priority: the first match wins.
    gRules.push_back(rule);
  }
  return true;
}

const std::vector<TChave>& ProsClasses() { return gClasses; }
const std::vector<TProsodia>& ProsPatternRules() { return gRules; }
int ProsBasePitch() { return gBasePitch; }
const std::array<int, 10>& ProsPitchLevels() { return gLevels; }
BeloraDeclination ProsDeclination() { return gDeclination; }

// A linear search for an exact match against the stored two-byte names; among duplicates, the
// first listed wins.
int ProsDurationOf(std::string_view phoneme) {
  for (const BeloraDuration& d : gDurations)
    if (d.name == phoneme) return d.ms;
  return 100;
}

// Produces items of the form "[cls]text", opening with the phrase boundary "[--]". Only the space
// byte separates items, and any other non-letter becomes a one-byte item.
std::vector<std::string> ProsTokenize(std::string_view text) {
  std::vector<std::string> items{"[--]"};
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    std::string token;
    if (i + 1 < text.size() && text[i] == '.' && text[i + 1] == '.') {
      items.push_back("[.-].");
      while (i < text.size() && text[i] == '.') ++i;
      token = ".";
    } else if (!BeloraIsLetter(text[i])) {
      char c = text[i++];
      // A non-letter is its own class doubled: "," gives "[,,]," and "!" gives "[!!]!".
      items.push_back(std::string("[") + c + c + "]" + c);
      token = std::string(1, c);
    } else {
      size_t start = i;
      while (i < text.size() && BeloraIsLetter(text[i])) ++i;
      token = std::string(text.substr(start, i - start));
      std::string key = BeloraUpper(token);
      auto it = std::lower_bound(gClasses.begin(), gClasses.end(), key,
                                 [](const TChave& a, const std::string& k) { return a.key < k; });
      // Words missing from the class table get class XX, so an unlisted "casa" gives "[XX]casa".
      std::string cls = (it != gClasses.end() && it->key == key) ? it->cls : "XX";
      items.push_back("[" + cls + "]" + token);
    }
    // Every branch above sets token, so token[0] exists. After !, . or ? a fresh "[--]" opens the
    // next phrase.
    if (token[0] == '!' || token[0] == '.' || token[0] == '?') items.push_back("[--]");
  }
  return items;
}

// Takes the classes of each token and its neighbours (empty at either end) and applies the first
// rule whose non-empty keys all match, or else "555". Each output item is "pattern|text", for
// example "555|" for "[--]".
std::vector<std::string> ProsAssignPatterns(const std::vector<std::string>& tokens) {
  std::vector<std::string> out;
  out.reserve(tokens.size());
  char remembered = '5';
  for (size_t i = 0; i < tokens.size(); ++i) {
    std::string before = i > 0 ? ClassOf(tokens[i - 1]) : "";
    std::string current = ClassOf(tokens[i]);
    std::string after = i + 1 < tokens.size() ? ClassOf(tokens[i + 1]) : "";
    std::string pattern = "555";
    for (const TProsodia& rule : gRules) {
      if ((rule.keys[0].empty() || rule.keys[0] == before) && (rule.keys[1].empty() || rule.keys[1] == current) &&
          (rule.keys[2].empty() || rule.keys[2] == after)) {
        pattern = rule.pattern;
        break;
      }
    }
    // A leading '?' continues the previous token's last digit, starting from 5. After "573", the
    // rule "?42" yields "342", and the next '?' becomes 2.
    if (pattern[0] == '?') pattern[0] = remembered;
    remembered = pattern[2];
    out.push_back(pattern + "|" + (tokens[i].size() > 4 ? tokens[i].substr(4) : ""));
  }
  return out;
}

// Expects upper case. Any word under three bytes counts, so "DE" and "A" are function words.
bool ProsIsFunctionWord(std::string_view w) {
  return w.size() < 3 || w == "POR" || w == "DAS" || w == "DOS" || w == "COM" || w == "N\xC3O" || w == "SIM";
}

int ProsStressPosition(std::string_view word) {
  std::string w = BeloraLower(word);
  int n = static_cast<int>(w.size());
  bool anyVowel = false;
  // The rightmost accented vowel decides at once; a word with no vowel at all returns 0.
  for (int p = n; p >= 1; --p) {
    char c = w[p - 1];
    if (IsAccentedVowel(c)) return p;
    if (IsVowel(c)) anyVowel = true;
  }
  if (!anyVowel) return 0;

  // Otherwise a state machine reads from the end. For "casa", the final a records 4 (S1), s moves
  // to S2, and a returns 2. For "falar", r enters S30 and a returns 4. For "comprei", i records 7
  // (S20) and e returns 6.
  enum State { S0, S1, S2, S3, S4, S5, S10, S20, S21, S30, S40 };
  State s = S0;
  int result = 0;
  for (int p = n; p >= 1; --p) {
    char c = w[p - 1];
    bool vowel = IsVowel(c);
    switch (s) {
      case S0:
        if (IsAeo(c)) { result = p; s = S1; }
        else if (c == 'u') { result = p; s = S10; }
        else if (c == 'i') { result = p; s = S20; }
        else if (c == 's') {}
        else if (c == 'm') s = S40;
        else s = S30;
        break;
      case S1:
        if (c == 'u') s = S4;
        else if (vowel) return p;
        else s = S2;
        break;
      case S2:
        if (IsAeo(c)) return p;
        if (c == 'i' || c == 'u') { result = p; s = S3; }
        break;
      case S3:
        if (IsAeo(c)) return p;
        if (c == 'u') s = S5;
        else return result;
        break;
      // A u just before a final vowel: after g or q it is passed over. For "lingua", g records 6,
      // i records 2, and l returns 2. Otherwise the u itself is returned.
      case S4:
        if (c == 'g' || c == 'q') { result = p + 2; s = S2; }
        else return p + 1;
        break;
      case S5:
        return (c == 'g' || c == 'q') ? p + 2 : p + 1;
      case S10:
        if (IsAeo(c) || c == 'i') return p;
        return result;
      case S20:
        // A falling diphthong before a final i (reais, ideais, comprei):
        // the stress is on its open vowel, not on a vowel in hiatus before it.
        if (IsAeo(c)) return p;
        else if (c == 'u') s = S21;
        else return result;
        break;
      case S21:
        return (c == 'g' || c == 'q') ? p + 2 : p + 1;
      case S30:
        if (vowel) return p;
        break;
      case S40:
        if (c == 'i' || c == 'o' || c == 'u') return p;
        if (IsAeo(c)) { result = p; s = S1; }
        else s = S0;
        break;
    }
  }
  return result;
}

}  // namespace zentril
