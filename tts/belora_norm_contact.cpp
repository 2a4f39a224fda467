// Digits of a telephone number are said one by one, six as "meia" as
// Brazilians do, with a comma between groups for the pause. Addresses are
// cut at their separators; a piece without vowels is spelled.
#include "tts/belora_norm_contact.h"

#include <array>
#include <cstring>

#include "tts/belora_normalize.h"
#include "tts/belora_text.h"

namespace zentril {
namespace {

constexpr std::array<const char*, 10> kPhoneDigits = {"zero", "um",   "dois", "tr\xEAs", "quatro",
                                                      "cinco", "meia", "sete", "oito",    "nove"};

size_t DigitsEnd(std::string_view t, size_t k) {
  while (NormDigitAt(t, k)) ++k;
  return k;
}

std::string PhoneDigits(std::string_view digits) {
  std::string out;
  for (char c : digits) {
    if (!out.empty()) out += ' ';
    out += kPhoneDigits[static_cast<size_t>(c - '0')];
  }
  return out;
}

// The characters that may stand inside an address. They decide where an address ends and also
// refuse a start in the middle of one.
bool AddressChar(char c) {
  return BeloraIsLetter(c) || BeloraIsDigit(c) || std::strchr("._%+-/:?=&#~@", c) != nullptr;
}

// Gets a non-empty run of letters or of digits. Digit runs of up to four are read as one number
// ("2024"), longer ones digit by digit. A letter run with any vowel is said as a word; one without
// vowels is spelled, each name trimmed of its blanks.
std::string Piece(std::string_view piece) {
  if (BeloraIsDigit(piece[0])) {
    if (piece.size() > 4) return PhoneDigits(piece);
    return NormCount(std::stoll(std::string(piece)));
  }
  bool vowel = false;
  for (char c : piece) vowel = vowel || !BeloraIsConsonantLetter(c);
  if (vowel) return std::string(piece);
  std::string out;
  for (char c : piece) {
    if (!out.empty()) out += ' ';
    out += BeloraTrim(NormCharName(c).value_or(""));
  }
  return out;
}

const char* SeparatorName(char c) {
  switch (c) {
    case '.': return "ponto";
    case '@': return "arroba";
    case '/': return "barra";
    case ':': return "dois pontos";
    case '-': return "tra\xE7o";
    case '_': return "sublinhado";
    default: return nullptr;
  }
}

// Cuts the address into runs of letters, runs of digits and single other characters. Separators
// have their own names and other characters use NormCharName. A piece that yields no words adds
// nothing, so blanks never double.
std::string SayAddress(std::string_view a) {
  std::string out;
  size_t k = 0;
  while (k < a.size()) {
    size_t e = k;
    if (BeloraIsLetter(a[k])) {
      while (e < a.size() && BeloraIsLetter(a[e])) ++e;
    } else if (BeloraIsDigit(a[k])) {
      while (e < a.size() && BeloraIsDigit(a[e])) ++e;
    }
    std::string words;
    if (e > k) {
      words = Piece(a.substr(k, e - k));
    } else {
      const char* name = SeparatorName(a[k]);
      words = name ? name : BeloraTrim(NormCharName(a[k]).value_or(""));
      e = k + 1;
    }
    if (!words.empty()) {
      if (!out.empty()) out += ' ';
      out += words;
    }
    k = e;
  }
  return out;
}

}  // namespace

std::optional<NormMatch> NormReadPhone(std::string_view t, size_t pos) {
  // Refuses to start right after a digit, a letter or a dash, so no phone is found inside a longer
  // number or a dashed code.
  if (pos > 0 && (NormDigitAt(t, pos - 1) || NormLetterAt(t, pos - 1) || t[pos - 1] == '-')) return std::nullopt;
  std::string words;
  size_t k = pos;
  // The area code must be exactly two digits in parentheses. It is read as one number with a comma
  // after it for a pause, and one blank after the parenthesis is skipped.
  if (t[k] == '(') {
    size_t e = DigitsEnd(t, k + 1);
    if (e - k - 1 != 2 || e >= t.size() || t[e] != ')') return std::nullopt;
    words = NormCount((t[k + 1] - '0') * 10 + (t[k + 2] - '0')) + ",";
    k = e + 1;
    if (k < t.size() && t[k] == ' ') ++k;
  }
  const size_t first = DigitsEnd(t, k);
  // Next come four or five digits, a dash and exactly four digits that end the token, with no
  // further dash. "(11) 98765-4321" reads the area code as a number, then "nove oito sete meia
  // cinco, quatro três dois um".
  if (first - k < 4 || first - k > 5 || first >= t.size() || t[first] != '-') return std::nullopt;
  const size_t second = DigitsEnd(t, first + 1);
  if (second - first - 1 != 4 || !NormBoundaryAt(t, second) || (second < t.size() && t[second] == '-'))
    return std::nullopt;
  if (!words.empty()) words += ' ';
  words += PhoneDigits(t.substr(k, first - k)) + ", " + PhoneDigits(t.substr(first + 1, 4));
  return NormMatch{words, second};
}

std::optional<NormMatch> NormReadAddress(std::string_view t, size_t pos) {
  // An address can start only where the character before it could not belong to one.
  if (pos > 0 && AddressChar(t[pos - 1])) return std::nullopt;
  size_t end = pos;
  while (end < t.size() && AddressChar(t[end])) ++end;
  // Sentence punctuation after an address is not part of it.
  while (end > pos && std::strchr(".,:;?!-", t[end - 1]) != nullptr) --end;
  std::string_view a = t.substr(pos, end - pos);
  const bool web = a.starts_with("http://") || a.starts_with("https://") || a.starts_with("www.");
  bool mail = false;
  const size_t at = a.find('@');
  // An e-mail needs something before the '@' and a domain that holds a dot, ends in a letter and
  // has no second '@' and no '/', so "joao@site" is left alone.
  if (!web && at != std::string_view::npos && at > 0) {
    std::string_view domain = a.substr(at + 1);
    mail = domain.find('.') != std::string_view::npos && domain.find('@') == std::string_view::npos &&
           domain.find('/') == std::string_view::npos && BeloraIsLetter(domain.back());
  }
  if (!web && !mail) return std::nullopt;
  // end stops before the trimmed punctuation, which is left for the normal path.
  return NormMatch{SayAddress(a), end};
}

}  // namespace zentril
