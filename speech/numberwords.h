// Numbers, the time and the date as recorded words. NumberToWords gives the
// Portuguese words of a number as the recordings spell them (see
// tts/numberwords.h); the plans below say which recordings speak the time
// and the date, in order. A plan step is either a group of words
// joined into one sound (so a number has no gaps) or one recording.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zentril {

// 0 gives "zero"; up to 999 999 999 999 999.
std::string NumberToWords(int64_t n);

// The recording names ("_" + at most 7 characters) of blank-separated
// words; with `feminine` the last word "um"/"dois" becomes "uma"/"duas".
std::vector<std::string> WordFileNames(std::string_view words, bool feminine);

struct SpokenStep {
  std::string words;     // joined into one sound, when not empty
  bool feminine = false;
  std::string recorded;  // else one recording, e.g. "_hora"
};

std::vector<SpokenStep> TimePlan(int hour, int minute);
// dayOfWeek 0 = Sunday.
std::vector<SpokenStep> DatePlan(int day, int month, int year, int dayOfWeek);

// Every recording a plan plays, in order.
std::vector<std::string> PlanFileNames(const std::vector<SpokenStep>& plan);

}  // namespace zentril
