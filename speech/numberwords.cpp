#include "speech/numberwords.h"

#include <array>

namespace zentril {
namespace {

constexpr std::array<const char*, 10> kUnits = {"zero", "um",   "dois", "tres", "quatro",
                                                "cinco", "seis", "sete", "oito", "nove"};
constexpr std::array<const char*, 10> kTeens = {"dez",    "onze",      "doze",      "treze",   "quatorze",
                                                "quinze", "dezesseis", "dezessete", "dezoito", "dezenove"};
constexpr std::array<const char*, 10> kTens = {"", "", "vinte", "trinta", "quarenta",
                                               "cinquenta", "sessenta", "setenta", "oitenta", "noventa"};
constexpr std::array<const char*, 10> kHundreds = {"",           "cento",     "duzentos",   "trezentos",
                                                   "quatrocentos", "quinhentos", "seiscentos", "setecentos",
                                                   "oitocentos", "novecentos"};
// Trillions first; the last group has no scale word.
constexpr std::array<const char*, 5> kScaleOne = {"trilh\xE3o ", "bilh\xE3o ", "milh\xE3o ", "mil ", ""};
constexpr std::array<const char*, 5> kScaleMore = {"trilh\xF5" "es ", "bilh\xF5" "es ", "milh\xF5" "es ", "mil ", ""};
constexpr std::array<const char*, 7> kWeekdays = {"Domingo", "Segunda", "Terca", "Quarta",
                                                  "Quinta",  "Sexta",   "Sabado"};
constexpr std::array<const char*, 12> kMonths = {"Janeiro", "Fevereiro", "Marco",    "Abril",
                                                 "Maio",    "Junho",     "Julho",    "Agosto",
                                                 "Setembro", "Outubro",  "Novembro", "Dezembro"};

std::string GroupWords(int h, int t, int u) {
  if (h == 0 && t == 0 && u == 0) return "";
  if (h == 1 && t == 0 && u == 0) return "cem";
  std::string w;
  if (h > 0) {
    w += kHundreds[static_cast<size_t>(h)];
    if (t != 0 || u != 0) w += " e ";
  }
  if (t == 1) {
    w += kTeens[static_cast<size_t>(u)];
  } else {
    if (t > 1) {
      w += kTens[static_cast<size_t>(t)];
      if (u != 0) w += " e ";
    }
    if (u > 0) w += kUnits[static_cast<size_t>(u)];
  }
  return w;
}

SpokenStep Words(std::string w, bool feminine = false) { return {std::move(w), feminine, ""}; }
SpokenStep Recording(std::string name) { return {"", false, std::move(name)}; }

}  // namespace

std::string NumberToWords(int64_t n) {
  if (n <= 0) return "zero";
  if (n > 999999999999999LL) n = 999999999999999LL;
  std::string digits = std::to_string(n);
  digits.insert(0, 15 - digits.size(), '0');
  std::array<std::string, 5> groups;
  for (size_t g = 0; g < 5; ++g) {
    const int h = digits[g * 3] - '0', t = digits[g * 3 + 1] - '0', u = digits[g * 3 + 2] - '0';
    groups[g] = GroupWords(h, t, u);
    if (!groups[g].empty() && g < 4) {
      const bool one = h == 0 && t == 0 && u == 1;
      groups[g] += std::string(" ") + (one ? kScaleOne[g] : kScaleMore[g]);
    }
  }
  int last = -1;
  for (int g = 0; g < 5; ++g)
    if (!groups[static_cast<size_t>(g)].empty()) last = g;
  std::string out;
  bool earlier = false;
  for (int g = 0; g < 5; ++g) {
    const std::string& w = groups[static_cast<size_t>(g)];
    if (w.empty()) continue;
    if (g == last && earlier && w.find(" e ") == std::string::npos) out += "e ";
    out += w;
    earlier = true;
  }
  if (out.rfind("um mil", 0) == 0 && out.rfind("um milh", 0) != 0) out = out.substr(3);
  return out;
}

std::vector<std::string> WordFileNames(std::string_view words, bool feminine) {
  std::vector<std::string> names;
  size_t i = 0;
  while (i < words.size()) {
    while (i < words.size() && words[i] == ' ') ++i;
    size_t end = i;
    while (end < words.size() && words[end] != ' ') ++end;
    if (end == i) break;
    std::string w(words.substr(i, end - i));
    for (char& c : w) {
      if (c == '\xE3') c = 'a';
      if (c == '\xF5') c = 'o';
    }
    if (w == "dezessete") w = "dezeset";
    names.push_back(("_" + w).substr(0, 8));
    i = end;
  }
  if (feminine && !names.empty()) {
    if (names.back() == "_um") names.back() = "_uma";
    if (names.back() == "_dois") names.back() = "_duas";
  }
  return names;
}

std::vector<SpokenStep> TimePlan(int hour, int minute) {
  std::vector<SpokenStep> plan;
  plan.push_back(Words(NumberToWords(hour), true));
  plan.push_back(Recording(hour < 2 ? "_hora" : "_horas"));
  if (minute != 0) {
    plan.push_back(Words(NumberToWords(minute)));
    plan.push_back(Recording(minute < 2 ? "_minuto" : "_minutos"));
  }
  return plan;
}

std::vector<SpokenStep> DatePlan(int day, int month, int year, int dayOfWeek) {
  std::vector<SpokenStep> plan;
  if (dayOfWeek >= 0 && dayOfWeek < 7) plan.push_back(Recording(std::string("_") + kWeekdays[static_cast<size_t>(dayOfWeek)]));
  plan.push_back(day == 1 ? Recording("_primeir") : Words(NumberToWords(day)));
  plan.push_back(Recording("_de"));
  if (month >= 1 && month <= 12) plan.push_back(Recording(("_" + std::string(kMonths[static_cast<size_t>(month - 1)])).substr(0, 8)));
  plan.push_back(Recording("_de"));
  if (year >= 2000 && year < 2100) {
    plan.push_back(Words(NumberToWords(2000)));
    if (year > 2000) plan.push_back(Recording("_e"));
    if (year % 100 != 0) plan.push_back(Words(NumberToWords(year % 100)));
  } else {
    // Outside this century "two thousand and" the last two digits would be
    // a wrong year: the whole number is read.
    plan.push_back(Words(NumberToWords(year)));
  }
  return plan;
}

std::vector<std::string> PlanFileNames(const std::vector<SpokenStep>& plan) {
  std::vector<std::string> names;
  for (const SpokenStep& s : plan) {
    if (s.words.empty()) {
      names.push_back(s.recorded);
    } else {
      for (std::string& n : WordFileNames(s.words, s.feminine)) names.push_back(std::move(n));
    }
  }
  return names;
}

}  // namespace zentril
