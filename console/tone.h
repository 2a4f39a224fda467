// The tone of Sound: a one-second 8-bit mono square wave at 11025 samples
// per second in an in-memory WAV image, played in a loop until NoSound on
// an audio output of its own (platform/audio.h), beside speech.
#pragma once

#include <cstdint>
#include <vector>

namespace zentril {

// The WAV image for a frequency; empty when none can be made (0 Hz or
// less, or above 11025 Hz where a period would have no samples).
std::vector<uint8_t> BuildToneWave(int hz);

void StartTone(int hz);
void StopTone();
int CurrentToneHz();  // 0 when no tone plays
const std::vector<uint8_t>& CurrentToneWave();

}  // namespace zentril
