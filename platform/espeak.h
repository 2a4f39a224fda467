// The espeak-ng synthesizer inside the process (libespeak-ng), for
// machines where no speech service runs. It makes samples only: the caller
// plays them through its own audio path, so everything that holds for that
// path (the file and null outputs, a key that stops the sound) holds for
// this voice too. One engine per process, started on first use and kept.
// Texts are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zentril {

struct EspeakVoice {
  std::string name;        // what EspeakSetVoice takes
  std::string language;    // its first language, e.g. "pt-br"
  std::string identifier;  // the voice file
};

// Starts the engine when needed; its sample rate, or 0 when it cannot
// start (no data files).
int EspeakSampleRate();
// The voices for a language (e.g. "pt"), in the engine's order of
// preference; empty when the engine cannot start.
std::vector<EspeakVoice> EspeakVoices(const std::string& language);
bool EspeakSetVoice(const std::string& name);
// Words per minute (80 to 450) and pitch (0 to 100, 50 the voice's own).
void EspeakSetRatePitch(int wordsPerMinute, int pitch);

// Receives each piece of samples (16-bit mono at EspeakSampleRate) as it
// is made; false stops the synthesis.
using EspeakSamples = std::function<bool(const int16_t* samples, size_t count)>;
// Speaks the text into `samples` and returns when it is all made or the
// receiver said stop. False when the engine refused the text.
bool EspeakSpeak(const std::string& text, const EspeakSamples& samples);

}  // namespace zentril
