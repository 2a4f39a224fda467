// A voice: what turns a text into sound for the speech front end. Two kinds
// sit behind this one interface:
//
// - a synthesizer chosen by [SERVFALA] TIPOSAPI (speech/voice_kinds.h),
//   which takes whole texts, speaks them in the background and is only
//   polled with Busy;
// - the word voice of the built-in path (the diphone voice, else the
//   recorded words), which takes the words the front end split off and
//   has spoken them when Speak returns.
//
// A synthesizer never pumps messages or waits: the front end does the
// waiting (after Open, before Close) and hands in whether a key is queued.
// A word voice plays through the wave player and stops on a queued key by
// itself. Texts are Windows-1252.
#pragma once

#include <string_view>

namespace zentril {

class Voice {
 public:
  virtual ~Voice() = default;
  // Rate and pitch of [SERVFALA] VELOCIDADE and TOM (the word voices get 0
  // and follow the speed step instead); a voice that failed to open has
  // released what it took.
  virtual bool Open(int rate, int pitch) = 0;
  virtual void Speak(std::string_view text) = 0;
  // Whether the voice still has text to say. With a key queued it stops
  // and answers false. A voice that speaks before Speak returns is never
  // busy.
  virtual bool Busy(bool /*keyQueued*/) { return false; }
  // Drops what is being said, at once. A synthesizer hears it at every
  // stop of speech, whether it speaks or not.
  virtual void Stop() {}
  // Releases the voice; only called after a successful Open.
  virtual void Close() {}
  // Before Close the front end waits while the voice is busy, in steps of
  // this many milliseconds; 0 closes at once.
  virtual int CloseWaitStepMs() const { return 0; }
};

}  // namespace zentril
