// The built-in diphone voice as the word voice of the built-in path: words
// go through the translator to diphone text, which speech/diphone.h joins
// into sound and plays before Speak returns. It stops by itself on a
// queued key. Opening starts the bank of [TRADUTOR] DIRDIFONES; rate and
// pitch are not its own (the speed step's timing reaches it through
// DiphoneSetTiming).
#pragma once

#include "speech/voice.h"

namespace zentril {

class DiphoneVoice final : public Voice {
 public:
  bool Open(int rate, int pitch) override;
  void Speak(std::string_view words) override;
  void Close() override;
  // Why the last Open failed (DiphoneStart's code), 0 after a success.
  int StartError() const { return startError_; }

 private:
  int startError_ = 0;
};

}  // namespace zentril
