// The synthesizers by [SERVFALA] TIPOSAPI kind: one table of kind -> maker.
// A kind with no row has no synthesizer here, and the front end keeps the
// built-in path; a new voice is its class plus one row in voice_kinds.cpp.
#pragma once

#include <functional>
#include <memory>

#include "speech/voice.h"

namespace zentril {

using VoiceMaker = std::function<std::unique_ptr<Voice>()>;

// A new, unopened voice of the kind, or null when the kind has none.
std::unique_ptr<Voice> MakeSynthVoice(int kind);

// Puts a maker in the table for `kind` (an empty one takes the row out)
// and returns the maker that was there, so that a test that lends a kind
// to its own voice can give it back.
VoiceMaker SetSynthVoiceMaker(int kind, VoiceMaker maker);

}  // namespace zentril
