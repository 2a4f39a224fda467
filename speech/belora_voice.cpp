/*
 * Adapts the Belora calls to the Voice interface. Opening first plugs the wave player in as the
 * engine's sample sink and then opens with no output file; the other operations forward directly.
 */
#include "speech/belora_voice.h"

#include "speech/belora_synth.h"
#include "speech/waveplayer.h"
#include "tts/tts.h"

namespace zentril {

bool BeloraVoice::Open(int rate, int pitch) {
  TtsSetSampleSink(WaveSampleSink());
  return BeloraSynthOpen(rate, pitch, "");
}

void BeloraVoice::Speak(std::string_view text) { BeloraSynthSpeak(text); }

bool BeloraVoice::Busy(bool keyQueued) { return BeloraSynthBusy(keyQueued); }

void BeloraVoice::Stop() { BeloraSynthStop(); }

void BeloraVoice::Close() { BeloraSynthClose(); }

}  // namespace zentril
