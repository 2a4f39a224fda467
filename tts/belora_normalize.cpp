// Normalisation works left to right on the raw text, first case that applies
// wins. The readers of everyday text (contacts, money, dates, times, units,
// acronyms) are tried first; what none of them takes goes the plain way.
// Abbreviations are expanded before ". "; a key written with its dot
// ("ETC.=etcétera") is also expanded where the dot ends the text or line,
// and the dot stays as the sentence end.
#include "tts/belora_normalize.h"

#include <array>
#include <optional>
#include <vector>

#include "platform/readfile.h"
#include "tts/belora_norm_acronym.h"
#include "tts/belora_norm_clock.h"
#include "tts/belora_norm_common.h"
#include "tts/belora_norm_contact.h"
#include "tts/belora_norm_quantity.h"
#include "tts/belora_text.h"
#include "tts/numberwords.h"

namespace zentril {

namespace {

// One line of the abbreviation file: the key in capitals and the text it expands to.
struct Abbreviation {
  std::string key;
  std::string expansion;
};

// Shared by every Normalizer and replaced as a whole by each load. Lookups scan it in file order,
// so the first of duplicate keys wins.
std::vector<Abbreviation> gAbbreviations;

// Indexed by the digit in each place; NormOrdinalWords never pushes an index of zero.
constexpr std::array<const char*, 10> kOrdUnits = {"", "primeiro", "segundo", "terceiro", "quarto",
                                                   "quinto", "sexto", "s\xE9timo", "oitavo", "nono"};
constexpr std::array<const char*, 10> kOrdTens = {"", "d\xE9" "cimo", "vig\xE9simo", "trig\xE9simo", "quadrag\xE9simo",
                                                  "quinquag\xE9simo", "sexag\xE9simo", "septuag\xE9simo",
                                                  "octag\xE9simo", "nonag\xE9simo"};
constexpr std::array<const char*, 10> kOrdHundreds = {"", "cent\xE9simo", "ducent\xE9simo", "tricent\xE9simo",
                                                      "quadrigent\xE9simo", "quingent\xE9simo", "seiscent\xE9simo",
                                                      "septigent\xE9simo", "octigent\xE9simo", "nongent\xE9simo"};

// Each name table is indexed by the byte minus the first byte of its range (see NormCharName).
// Some names begin with a blank, which is why callers trim them.
constexpr std::array<const char*, 16> kNames32 = {
    "espa\xE7o", "exclama\xE7\xE3o", "aspas", "sustenido", "cifr\xE3o", "porcento", "\xE9 comercial", "ap\xF3strofo",
    "abre par\xEAnteses", "fecha par\xEAnteses", "asterisco", "mais", "v\xEDrgula", "tra\xE7o", "ponto", "barra"};
constexpr std::array<const char*, 10> kNamesDigits = {"z\xE9ro", "um", "dois", "tr\xEAs", "quatro",
                                                      "cinco", "seis", "s\xE9te", "oito", "n\xF3ve"};
constexpr std::array<const char*, 7> kNames58 = {"dois pontos", "ponto e v\xEDrgula", "menor que", "igual",
                                                 "maior que", "interroga\xE7\xE3o", "arr\xF4" "ba"};
constexpr std::array<const char*, 26> kNamesLetters = {
    "a", "b\xEA", " s\xEA", " d\xEA", "\xE9", "\xE9" "fe", "j\xEA", "ag\xE1", "i", "j\xF3ta", "c\xE1", "\xE9le", "\xEAme",
    "\xEAne", "\xF3", "p\xEA", "qu\xEA", "\xE9rre", "\xE9sse", "t\xEA", "u", "v\xEA", "d\xE1" "bliu", "xis", "\xEDpsilon", "z\xEA"};
constexpr std::array<const char*, 6> kNames91 = {"abre colchete", "raiz", "fecha colchete",
                                                 "circunflexo", "sublinhado", "crase"};
constexpr std::array<const char*, 4> kNames123 = {"abre chave", "barra vertical", "fecha chave", "til"};
constexpr std::array<const char*, 31> kNames161 = {
    "exclama\xE7\xE3o reversa", "centavos de d\xF3lar", "libras", "s\xEDmbolo de moeda", "iene",
    "barra interrompida", "par\xE1grafo", "trema", "copyright", "ordinal feminino", "Aspas esquerdas",
    "nega\xE7\xE3o", "h\xED" "fen", "Marca registrada", "m\xE1" "cron", "grau", "mais ou menos", "elevado ao quadrado",
    "elevado ao cubo", "acento agudo", "mi", "pi", "ponto no meio", "cedilha", "expoente um",
    "ordinal masculino", "aspas direitas", "um quarto", "um meio", "tr\xEAs quartos",
    "interroga\xE7\xE3o reversa"};
constexpr std::array<const char*, 29> kNames192 = {
    "A grave", "A agudo", "A circunflexo", "A com til", "A com trema", "A bola", "A \xC9", "C\xEA cedilha",
    "\xC9 grave", "\xC9 agudo", "\xC9 circunflexo", "\xC9 com trema", "I grave", "I agudo", "I circunflexo",
    "I com trema", "D\xEA cortado", "N com til", "\xD3 grave", "\xD3 agudo", "\xD3 circunflexo", "\xD3 com til",
    "\xD3 tremado", "vezes", "\xD3 cortado", "U grave", "U agudo", "U circunflexo", "U com trema"};

// These are copied to the output unchanged; any other symbol that reaches Step's last branch is
// said by its name.
bool IsKeptPunctuation(char c) {
  switch (c) {
    case ' ': case '!': case '(': case ')': case ',': case '.': case ':': case ';': case '?':
      return true;
    default:
      return false;
  }
}

// Walks the text once with the cursor i_ and appends to out_; each Step handles what stands at i_
// and moves past it. t_ is only a view, so the text it was built on must outlive Run.
class Normalizer {
 public:
  explicit Normalizer(std::string_view text) : t_(text) {}

  std::string Run() {
    while (i_ < t_.size()) Step();
    return out_;
  }

 private:
  char At(size_t k) const { return k < t_.size() ? t_[k] : '\0'; }
  bool DigitAt(size_t k) const { return k < t_.size() && BeloraIsDigit(t_[k]); }

  // Words of a reader, kept apart from what came before.
  void Emit(const std::string& words) {
    if (!out_.empty() && out_.back() != ' ') out_ += ' ';
    out_ += words + " ";
  }

  // True at the start of the text or after a character that is neither a letter nor a digit.
  bool StartsToken() const { return i_ == 0 || NormBoundaryAt(t_, i_ - 1); }

  bool TryReaders() {
    const char c = t_[i_];
    std::optional<NormMatch> m;
    if (StartsToken() && (BeloraIsLetter(c) || BeloraIsDigit(c))) m = NormReadAddress(t_, i_);
    if (!m && (c == '(' || BeloraIsDigit(c))) m = NormReadPhone(t_, i_);
    if (!m && StartsToken() && (c == 'R' || c == 'U' || c == '\x80')) m = NormReadMoney(t_, i_);
    if (!m && BeloraIsDigit(c) && (i_ == 0 || !BeloraIsDigit(t_[i_ - 1]))) {
      m = NormReadDate(t_, i_);
      if (!m) m = NormReadTime(t_, i_);
      if (!m) m = NormReadQuantity(t_, i_);
    }
    if (!m) return false;
    Emit(m->words);
    i_ = m->end;
    return true;
  }

  // "!!!", "?!" and "...?" end one sentence once; a run of dots is one "...".
  bool TryPunctuationRun() {
    // A run of two or more '!', '?' and '.' becomes one mark: any '?' makes it a question ("?!"
    // gives "?"), otherwise any '!' an exclamation, and dots alone give "...". A single mark
    // returns false and goes the usual way.
    size_t end = i_;
    bool question = false, exclamation = false;
    while (end < t_.size() && (t_[end] == '!' || t_[end] == '?' || t_[end] == '.')) {
      question = question || t_[end] == '?';
      exclamation = exclamation || t_[end] == '!';
      ++end;
    }
    if (end - i_ < 2) return false;
    if (question || exclamation) {
      out_ += question ? '?' : '!';
    } else {
      out_ += "... ";
    }
    i_ = end;
    return true;
  }

  // "nº 5", "n.º 5", "Nº", "nºs": the number sign.
  bool TryNumberSign() {
    // The sign must follow n or N at the start of a token, with an optional dot between, and may
    // take a plural s. If a letter follows, it is a word and not the sign.
    if (!StartsToken() || (t_[i_] != 'n' && t_[i_] != 'N')) return false;
    size_t k = i_ + 1;
    if (At(k) == '.') ++k;
    if (At(k) != '\xBA' && At(k) != '\xB0') return false;
    ++k;
    const bool plural = At(k) == 's';
    if (plural) ++k;
    if (NormLetterAt(t_, k)) return false;
    Emit(plural ? "n\xFAmeros" : "n\xFAmero");
    i_ = k;
    return true;
  }

  void Step() {
    char c = t_[i_];
    if (TryReaders()) return;
    if ((c == '!' || c == '?' || c == '.') && TryPunctuationRun()) return;
    if (BeloraIsLetter(c) && TryNumberSign()) return;
    // A dash with a blank on both sides is a pause: it becomes a comma, and the blanks around it
    // are copied as they come.
    if (i_ >= 1 && i_ + 1 < t_.size() && t_[i_ - 1] == ' ' && c == '-' && t_[i_ + 1] == ' ') {
      out_ += ',';
      ++i_;
    } else if (c == '-' && DigitAt(i_ + 1)) {
      out_ += "menos ";
      ++i_;
    } else if (BeloraIsDigit(c)) {
      // The plain number path: a blank keeps the number apart from a letter before it. Each
      // following ',' or '.' that has a digit after it is said as vírgula or ponto before the next
      // group, as in "3.14".
      if (!out_.empty() && BeloraIsLetter(out_.back())) out_ += ' ';
      out_ += ReadNumber() + " ";
      while ((At(i_) == ',' || At(i_) == '.') && DigitAt(i_ + 1)) {
        out_ += At(i_) == ',' ? "v\xEDrgula " : "ponto ";
        ++i_;
        out_ += ReadNumber() + " ";
      }
    } else if (BeloraIsLetter(c)) {
      const size_t start = i_;
      std::string word = ReadWord();
      // A word followed by a dot may be an abbreviation. Before a blank, the key is tried without
      // the dot and then with it. At the end of the text or line, or before ')', ',' or ';', only
      // the key with its dot is tried. The dot is consumed and written back only at the end.
      if (At(i_) == '.') {
        const bool midText = At(i_ + 1) == ' ';
        // Where the dot ends the text or the line it stays for the melody.
        const bool atEnd = i_ + 1 == t_.size() || At(i_ + 1) == '\n' || At(i_ + 1) == '\r';
        const bool closing = At(i_ + 1) == ')' || At(i_ + 1) == ',' || At(i_ + 1) == ';';
        std::string expansion;
        if (midText) expansion = NormLookupAbbreviation(word);
        if (expansion.empty() && (midText || atEnd || closing)) expansion = NormLookupAbbreviation(word + ".");
        if (!expansion.empty()) {
          out_ += expansion;
          if (atEnd) out_ += '.';
          ++i_;
          return;
        }
      }
      // Roman numerals and acronyms are tried only when ReadWord gave the word back as written,
      // not spelled.
      if (word == t_.substr(start, i_ - start)) {
        if (std::optional<std::string> roman = NormReadRoman(t_, start, i_)) {
          out_ += *roman;
          return;
        }
        if (std::optional<std::string> acronym = NormReadAcronym(word)) {
          out_ += *acronym;
          return;
        }
      }
      out_ += word;
    } else if (c == '.' && At(i_ + 1) == '.' && At(i_ + 2) == '.') {
      out_ += "... ";
      i_ += 3;
    } else if (c == '.' && i_ + 1 < t_.size() && t_[i_ + 1] != ' ' && t_[i_ + 1] != '\n' && t_[i_ + 1] != '\r' &&
               t_[i_ + 1] != '\t') {
      // A dot inside a token ("a.b"); before a line break it ends a sentence.
      out_ += " ponto ";
      ++i_;
    } else if (IsKeptPunctuation(c)) {
      out_ += c;
      ++i_;
    } else if (c == '\t' || c == '\n' || c == '\r') {
      ++i_;
    } else {
      // Any other byte is said by its name between blanks; a byte with no name leaves only the
      // blanks.
      out_ += ' ' + NormCharName(c).value_or("") + ' ';
      ++i_;
    }
  }

  // Reads letters with inner hyphens (a hyphen counts only right after a letter) and notes whether
  // no vowel letter was seen.
  std::string ReadWord() {
    size_t start = i_;
    bool allConsonants = true;
    while (i_ < t_.size()) {
      char c = t_[i_];
      if (BeloraIsLetter(c)) {
        if (!BeloraIsConsonantLetter(c)) allConsonants = false;
        ++i_;
      } else if (c == '-' && i_ > start && BeloraIsLetter(t_[i_ - 1])) {
        ++i_;
      } else {
        break;
      }
    }
    std::string word(t_.substr(start, i_ - start));
    if (!allConsonants) return word;
    // A word with no vowel is kept as written when it is an abbreviation followed by its dot, so
    // Step can expand it, or when it is a Roman numeral.
    if (At(i_) == '.' && (!NormLookupAbbreviation(word).empty() || !NormLookupAbbreviation(word + ".").empty()))
      return word;
    // Roman numerals of X, V and I are read by the caller.
    if (NormReadRoman(t_, start, i_)) return word;
    // Spelled letter by letter; the names stay apart so each one keeps its
    // own stress.
    return NormSpell(word);
  }

  std::string ReadNumber() {
    size_t end = i_;
    bool dashed = false;
    // Digits joined by dashes are read digit by digit, with traço for each dash and a blank before
    // every piece. Without a dash, leading zeros are said one by one ("007" gives zero, zero and
    // then 7) and the dots of thousands are skipped, as in NormParseNumber.
    while (end < t_.size() && (BeloraIsDigit(t_[end]) || t_[end] == '-')) {
      if (t_[end] == '-') dashed = true;
      ++end;
    }
    if (dashed) {
      std::string out;
      for (; i_ < end; ++i_)
        out += t_[i_] == '-' ? std::string(" tra\xE7o") : ' ' + CardinalWords(t_[i_] - '0', NumberReading::kBelora);
      return out;
    }
    std::string prefix;
    while (At(i_) == '0' && DigitAt(i_ + 1)) {
      prefix += "zero ";
      ++i_;
    }
    long long value = 0;
    int digits = 0;
    while (i_ < t_.size()) {
      char c = t_[i_];
      if (BeloraIsDigit(c)) {
        // After 15 digits the number stops; the next Step reads the rest through the plain path as
        // a new number.
        if (digits == 15) break;
        value = value * 10 + (c - '0');
        ++digits;
        ++i_;
      } else if (c == '.' && digits > 0 && DigitAt(i_ + 1) && DigitAt(i_ + 2) && DigitAt(i_ + 3) &&
                 !DigitAt(i_ + 4)) {
        ++i_;
      } else {
        break;
      }
    }
    char c = At(i_);
    bool ordinal = false, feminine = false, plural = false;
    // An ordinal marker may follow directly or after a dot; "o." and "a." also mark an ordinal,
    // and "os." and "as." a plural one. For example, "21a." gives vigésima primeira.
    if (c == '\xBA' || c == '\xAA') {
      ordinal = true;
      feminine = c == '\xAA';
      i_ += 1;
    } else if (c == '.' && (At(i_ + 1) == '\xBA' || At(i_ + 1) == '\xAA')) {
      ordinal = true;
      feminine = At(i_ + 1) == '\xAA';
      i_ += 2;
    } else if ((c == 'o' || c == 'a') && At(i_ + 1) == '.') {
      ordinal = true;
      feminine = c == 'a';
      i_ += 2;
    } else if ((c == 'o' || c == 'a') && At(i_ + 1) == 's' && At(i_ + 2) == '.') {
      ordinal = plural = true;
      feminine = c == 'a';
      i_ += 3;
    }
    // The leading-zero prefix is dropped for ordinals.
    if (!ordinal) return prefix + NormCardinalWords(value);
    std::string words = NormOrdinalWords(value, feminine);
    return plural ? words + "s" : words;
  }

  std::string_view t_;
  size_t i_ = 0;
  std::string out_;
};

}  // namespace

// Replaces the whole table. Blank lines and lines starting with ';' are skipped. The text before
// the first '=' becomes the key in capitals and the rest becomes the expansion, so an expansion
// may contain '='. Loading stops at kBeloraMaxAbbreviations entries.
void NormLoadAbbreviationText(std::string_view contents) {
  gAbbreviations.clear();
  for (const std::string& raw : SplitLines(contents)) {
    if (static_cast<int>(gAbbreviations.size()) >= kBeloraMaxAbbreviations) break;
    std::string line = BeloraTrim(raw);
    if (line.empty() || line[0] == ';') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      gAbbreviations.push_back({"", line});
    } else {
      gAbbreviations.push_back({BeloraUpper(BeloraTrim(line.substr(0, eq))), BeloraTrim(line.substr(eq + 1))});
    }
  }
}

bool NormLoadAbbreviations(const std::string& fileName) {
  // When the file cannot be read the previous table stays, since only NormLoadAbbreviationText
  // clears it.
  const std::optional<std::string> contents = ReadFileBytes(fileName);
  if (!contents) return false;
  NormLoadAbbreviationText(*contents);
  return true;
}

int NormAbbreviationCount() { return static_cast<int>(gAbbreviations.size()); }

std::string NormLookupAbbreviation(std::string_view word) {
  // Keys were stored in capitals, so the word is upper-cased before the linear scan. No match
  // gives an empty string, which callers take as no abbreviation.
  std::string key = BeloraUpper(word);
  for (const Abbreviation& a : gAbbreviations) {
    if (a.key == key) return a.expansion;
  }
  return "";
}

std::optional<std::string> NormCharName(char ch) {
  // Each range maps onto its table by offset. Lowercase letters reuse the capitals' names except j
  // and n, bytes from 225 up take the name of the byte 32 below, and bytes in no range get
  // nothing.
  int c = static_cast<unsigned char>(ch);
  if (c >= 32 && c <= 47) return kNames32[c - 32];
  if (c >= '0' && c <= '9') return kNamesDigits[c - '0'];
  if (c >= 58 && c <= 64) return kNames58[c - 58];
  if (c >= 'A' && c <= 'Z') return kNamesLetters[c - 'A'];
  if (c >= 91 && c <= 96) return kNames91[c - 91];
  if (c >= 'a' && c <= 'z') {
    if (c == 'j') return "jota";
    if (c == 'n') return "ene";
    return kNamesLetters[c - 'a'];
  }
  if (c >= 123 && c <= 126) return kNames123[c - 123];
  if (c >= 161 && c <= 191) return kNames161[c - 161];
  if (c >= 192 && c <= 220) return kNames192[c - 192];
  if (c >= 225) return NormCharName(static_cast<char>(c - 32));
  return std::nullopt;
}

// The reader above takes at most 15 digits at a time, which CardinalWords
// reads in full.
std::string NormCardinalWords(long long value) { return CardinalWords(value, NumberReading::kBelora); }

std::string NormOrdinalWords(long long value, bool feminine) {
  // From 2000 up the cardinal is used, and zero or less gives "zero". Otherwise the ordinal is
  // built place by place, skipping zero digits: 1999 gives milésimo nongentésimo nonagésimo nono.
  // The feminine changes the last letter of every word.
  if (value >= 2000) return NormCardinalWords(value);
  if (value <= 0) return "zero";
  int n = static_cast<int>(value);
  std::vector<std::string> words;
  if (n / 1000 % 10 != 0) words.push_back("mil\xE9simo");
  if (n / 100 % 10 != 0) words.push_back(kOrdHundreds[n / 100 % 10]);
  if (n / 10 % 10 != 0) words.push_back(kOrdTens[n / 10 % 10]);
  if (n % 10 != 0) words.push_back(kOrdUnits[n % 10]);
  std::string out;
  for (std::string& w : words) {
    if (feminine) w.back() = 'a';
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

std::string NormNormalize(std::string_view text) {
  std::string source(text);
  // A text of one character is replaced by that character's name, so a lone symbol is spoken; a
  // character with no name leaves an empty text.
  if (source.size() == 1) source = NormCharName(source[0]).value_or("");
  return Normalizer(source).Run();
}

}  // namespace zentril
