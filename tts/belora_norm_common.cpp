/*
 * Gives the readers their shared pieces: position tests that return false past the end of the
 * text, a parser for numbers as written in Brazil, and the wording of counts and quantities. A
 * reader usually calls NormParseNumber at its position, then NormNumberWords or NormQuantity on
 * the result. Both of these go through NormCount, which takes CardinalWords in the kBelora reading
 * and squashes its blanks before any feminine change.
 */
#include "tts/belora_norm_common.h"

#include <sstream>
#include <vector>

#include "tts/belora_text.h"
#include "tts/numberwords.h"

namespace zentril {

bool NormDigitAt(std::string_view t, size_t k) { return k < t.size() && BeloraIsDigit(t[k]); }
bool NormLetterAt(std::string_view t, size_t k) { return k < t.size() && BeloraIsLetter(t[k]); }
bool NormBoundaryAt(std::string_view t, size_t k) { return !NormDigitAt(t, k) && !NormLetterAt(t, k); }

std::optional<NormNumber> NormParseNumber(std::string_view t, size_t pos) {
  if (!NormDigitAt(t, pos)) return std::nullopt;
  NormNumber n;
  int digits = 0;
  size_t i = pos;
  // A dot is skipped only when exactly three digits follow it: "1.234" gives 1234, while in "3.14"
  // or "1.2345" parsing stops and end points to the dot.
  while (i < t.size()) {
    if (BeloraIsDigit(t[i])) {
      if (digits == 15) return std::nullopt;  // too long to be an amount
      n.whole = n.whole * 10 + (t[i] - '0');
      ++digits;
      ++i;
    } else if (t[i] == '.' && NormDigitAt(t, i + 1) && NormDigitAt(t, i + 2) && NormDigitAt(t, i + 3) &&
               !NormDigitAt(t, i + 4)) {
      i += 1;
    } else {
      break;
    }
  }
  // Up to 15 decimals are taken; a 16th makes the whole parse fail rather than cut it. A comma
  // with no digit after it stays outside the number.
  if (i < t.size() && t[i] == ',' && NormDigitAt(t, i + 1)) {
    size_t f = i + 1;
    while (NormDigitAt(t, f) && f - i <= 15) ++f;
    if (NormDigitAt(t, f)) return std::nullopt;
    n.fraction = std::string(t.substr(i + 1, f - i - 1));
    i = f;
  }
  n.end = i;
  return n;
}

std::string NormSquash(std::string_view words) {
  std::string out;
  for (char c : words) {
    if (c == ' ') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string NormCount(long long value, bool feminine) {
  std::string masculine = NormSquash(CardinalWords(value, NumberReading::kBelora));
  if (!feminine) return masculine;
  std::vector<std::string> words;
  std::istringstream in(masculine);
  for (std::string w; in >> w;) words.push_back(w);
  // Only the words after the last million-sized scale agree with the noun.
  size_t from = 0;
  // The count in front of a scale word goes with the masculine scale noun, so it keeps its gender;
  // only the words after it change.
  for (size_t k = 0; k < words.size(); ++k)
    if (words[k].starts_with("milh") || words[k].starts_with("bilh") || words[k].starts_with("trilh")) from = k + 1;
  std::string out;
  for (size_t k = 0; k < words.size(); ++k) {
    std::string w = words[k];
    if (k >= from) {
      if (w == "um") w = "uma";
      else if (w == "dois") w = "duas";
      else if (w.ends_with("entos")) w.replace(w.size() - 5, 5, "entas");
    }
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

std::string NormNumberWords(const NormNumber& n, bool feminine) {
  std::string out = NormCount(n.whole, feminine && n.fraction.empty());
  if (n.fraction.empty()) return out;
  out += " v\xEDrgula";
  size_t k = 0;
  // Each leading zero of the decimals is said on its own, but the last digit is always left for
  // NormCount: "0,05" gives zero and then five, and "1,00" gives one zero and then reads 0.
  while (k + 1 < n.fraction.size() && n.fraction[k] == '0') {
    out += " zero";
    ++k;
  }
  return out + " " + NormCount(std::stoll(n.fraction.substr(k)));
}

std::string NormQuantity(const NormNumber& n, const char* singular, const char* plural, bool feminine) {
  // Only exactly one with no decimals takes the singular, so "1,0" takes the plural.
  const bool exactlyOne = n.whole == 1 && n.fraction.empty();
  std::string out = NormNumberWords(n, feminine) + " ";
  // "um milhão de reais": a round scale word takes "de" before the noun.
  if (n.fraction.empty() && n.whole >= 1'000'000 && n.whole % 1'000'000 == 0) out += "de ";
  return out + (exactlyOne ? singular : plural);
}

}  // namespace zentril
