// How a diphone text becomes a sequence of units to play: tokens, word
// parts and syllables, each unit with the stress mode and length factor it
// is played with. Shared by the built-in voice, which plays the units, and
// by the bank builder, which records every unit the voice can ask for.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zentril {

struct DiphoneEvent {
  enum class Kind {
    Unit,       // a bank unit: name ("$..." in upper case), stressMode, factor
    Recording,  // a recorded file of the letter sounds folder: name ("_...")
    Pause,      // silence: pause is ',', '.', ':', ';' or ' ' (between words)
  };
  Kind kind = Kind::Unit;
  std::string name;
  int stressMode = 1;  // 1 before the stressed syllable, 2 in it, 0 after
  double factor = 1.0;
  char pause = ' ';
};

using DiphoneSink = std::function<void(const DiphoneEvent&)>;

// Walks a diphone text; `pauses` lets "_," and its kind become pauses
// instead of recordings.
void DiphoneWalk(std::string_view text, bool pauses, const DiphoneSink& sink);

// The bank units a diphone text asks for, in order (recordings and pauses
// left out).
std::vector<std::string> DiphoneUnitNames(std::string_view text);

}  // namespace zentril
