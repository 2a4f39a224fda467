// Groups of three digits from the trillions down; each non-empty group gets
// its scale word, singular only when the group is exactly one.
#include "tts/numberwords.h"

#include <array>

namespace zentril {
namespace {

struct Spelling {
  std::array<const char*, 10> units;
  std::array<const char*, 10> tens;
};

constexpr Spelling kBeloraSpelling = {
    {"zero", "um", "dois", "tr\xEAs", "quatro", "cinco", "seis", "sete", "oito", "nove"},
    {"", "", "vinte", "trinta", "quarenta", "cinquenta", "sessenta", "setenta", "oitenta", "noventa"}};
constexpr Spelling kRecordedSpelling = {
    {"zero", "um", "dois", "tres", "quatro", "cinco", "seis", "sete", "oito", "nove"},
    {"", "", "vinte", "trinta", "quarenta", "cinquenta", "sessenta", "setenta", "oitenta", "noventa"}};

constexpr std::array<const char*, 10> kTeens = {"dez",    "onze",      "doze",      "treze",   "quatorze",
                                                "quinze", "dezesseis", "dezessete", "dezoito", "dezenove"};
constexpr std::array<const char*, 10> kHundreds = {"",           "cento",     "duzentos",   "trezentos",
                                                   "quatrocentos", "quinhentos", "seiscentos", "setecentos",
                                                   "oitocentos", "novecentos"};
// Trillions first; the last group has no scale word.
constexpr std::array<const char*, 5> kScaleOne = {"trilh\xE3o ", "bilh\xE3o ", "milh\xE3o ", "mil ", ""};
constexpr std::array<const char*, 5> kScaleMore = {"trilh\xF5" "es ", "bilh\xF5" "es ", "milh\xF5" "es ", "mil ", ""};

std::string GroupWords(int group, const Spelling& spelling) {
  const int h = group / 100, t = group / 10 % 10, u = group % 10;
  if (group == 0) return "";
  if (group == 100) return "cem";
  std::string w;
  if (h > 0) {
    w += kHundreds[static_cast<size_t>(h)];
    if (t != 0 || u != 0) w += " e ";
  }
  if (t == 1) return w + kTeens[static_cast<size_t>(u)];
  if (t > 1) {
    w += spelling.tens[static_cast<size_t>(t)];
    if (u != 0) w += " e ";
  }
  if (u > 0) w += spelling.units[static_cast<size_t>(u)];
  return w;
}

}  // namespace

std::string CardinalWords(long long value, NumberReading reading) {
  if (value <= 0) return "zero";
  if (value > kCardinalWordsMax) value = kCardinalWordsMax;
  const Spelling& spelling = reading == NumberReading::kBelora ? kBeloraSpelling : kRecordedSpelling;
  std::array<int, 5> groups{};
  for (size_t g = groups.size(); g-- > 0;) {
    groups[g] = static_cast<int>(value % 1000);
    value /= 1000;
  }
  size_t last = 0;
  for (size_t g = 0; g < groups.size(); ++g)
    if (groups[g] != 0) last = g;
  std::string out;
  for (size_t g = 0; g <= last; ++g) {
    std::string words = GroupWords(groups[g], spelling);
    if (words.empty()) continue;
    words += std::string(g + 1 < groups.size() ? " " : "") + (groups[g] == 1 ? kScaleOne[g] : kScaleMore[g]);
    // "e" before the last group only when it is below a hundred or whole
    // hundreds: "mil e cinquenta", "mil e duzentos", "mil duzentos e trinta".
    const bool joined = groups[g] < 100 || groups[g] % 100 == 0;
    if (g == last && !out.empty() && joined) out += "e ";
    out += words;
  }
  if (out.starts_with("um mil") && !out.starts_with("um milh")) out.erase(0, 3);
  return out;
}

}  // namespace zentril
