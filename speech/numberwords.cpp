/*
 * Turns numbers, times and dates into the names of word recordings. TimePlan and DatePlan build
 * ordered steps, each either words to be joined into one sound or a single named recording.
 * PlanFileNames flattens a plan into names, expanding word steps through WordFileNames, which also
 * applies the feminine forms.
 */
#include "speech/numberwords.h"

#include <array>

#include "tts/numberwords.h"

namespace zentril {
namespace {

constexpr std::array<const char*, 7> kWeekdays = {"Domingo", "Segunda", "Terca", "Quarta",
                                                  "Quinta",  "Sexta",   "Sabado"};
constexpr std::array<const char*, 12> kMonths = {"Janeiro", "Fevereiro", "Marco",    "Abril",
                                                 "Maio",    "Junho",     "Julho",    "Agosto",
                                                 "Setembro", "Outubro",  "Novembro", "Dezembro"};

// Word steps leave recorded empty and recording steps leave words empty; PlanFileNames tells the
// two apart by the empty words field.
SpokenStep Words(std::string w, bool feminine = false) { return {std::move(w), feminine, ""}; }
SpokenStep Recording(std::string name) { return {"", false, std::move(name)}; }

}  // namespace

std::string NumberToWords(int64_t n) { return CardinalWords(n, NumberReading::kRecorded); }

std::vector<std::string> WordFileNames(std::string_view words, bool feminine) {
  std::vector<std::string> names;
  size_t i = 0;
  while (i < words.size()) {
    while (i < words.size() && words[i] == ' ') ++i;
    size_t end = i;
    while (end < words.size() && words[end] != ' ') ++end;
    // Reached only when blanks ran on to the end of the text.
    if (end == i) break;
    std::string w(words.substr(i, end - i));
    for (char& c : w) {
      if (c == '\xE3') c = 'a';
      if (c == '\xF5') c = 'o';
    }
    // Cut to 8 characters, "_dezessete" would become "_dezesse"; this rename gives "_dezeset"
    // instead.
    if (w == "dezessete") w = "dezeset";
    names.push_back(("_" + w).substr(0, 8));
    i = end;
  }
  // Only the last word changes, so a text ending in "um" ends with "_uma" when feminine.
  if (feminine && !names.empty()) {
    if (names.back() == "_um") names.back() = "_uma";
    if (names.back() == "_dois") names.back() = "_duas";
  }
  return names;
}

std::vector<SpokenStep> TimePlan(int hour, int minute) {
  std::vector<SpokenStep> plan;
  // Hours are feminine, so 1 and 2 end in "_uma" and "_duas"; 0 and 1 take the singular "_hora",
  // and a zero minute is left out.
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
  // For 2023 the plan is the words of 2000, "_e", then the words of 23; the year 2000 itself gives
  // only the words of 2000.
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
