// What other command groups need of the device commands.
#pragma once

#include <string>

namespace zentril {

// TOCA of a Standard MIDI File: true when `file` is one (it is then played
// on the built-in synthesizer; `wait`: until it ends or a key waits, the
// keys typed meanwhile dropped).
bool tocaMidiFile(const std::string& file, bool wait);

}  // namespace zentril
