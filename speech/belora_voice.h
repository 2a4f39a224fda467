// The Belora engine as a synthesizer of the front end (TIPOSAPI kind 3).
// It speaks through the wave player: opening plugs the player in as the
// engine's sample sink. The settings, rate and pitch factors and the
// engine calls themselves are in speech/belora_synth.h.
#pragma once

#include "speech/voice.h"

namespace zentril {

class BeloraVoice final : public Voice {
 public:
  bool Open(int rate, int pitch) override;
  void Speak(std::string_view text) override;
  bool Busy(bool keyQueued) override;
  void Stop() override;
  void Close() override;
  // The engine may still be speaking the last text: it is let finish,
  // looked at often so that closing follows the end of speech at once
  // (steps of half a second kept the program up to that long after it).
  int CloseWaitStepMs() const override { return 10; }
};

}  // namespace zentril
