// The synthesizers by [SERVFALA] TIPOSAPI kind: one table of kind -> maker,
// with one row (kOtherSynthKinds) for every kind that has none of its own.
// A kind with no row when that row is empty has no synthesizer, and the
// front end keeps the built-in path; a new voice is its class plus one row
// in voice_kinds.cpp.
#pragma once

#include <climits>
#include <functional>
#include <memory>

#include "speech/voice.h"

namespace zentril {

// The row of the kinds without one of their own.
inline constexpr int kOtherSynthKinds = INT_MIN;

using VoiceMaker = std::function<std::unique_ptr<Voice>()>;

// A new, unopened voice of the kind, or null when the kind has none.
std::unique_ptr<Voice> MakeSynthVoice(int kind);

// Puts a maker in the table for `kind` (an empty one takes the row out)
// and returns the maker that was there, so that a test that lends a kind
// to its own voice can give it back.
VoiceMaker SetSynthVoiceMaker(int kind, VoiceMaker maker);

}  // namespace zentril
