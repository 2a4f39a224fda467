// The word voice of the built-in path when no diphone bank could start (none
// was made on this machine): a word with a recording of its own in the
// letter sounds folder plays it, and any other word is silence. A word's
// recording is "_" and the word in lower case without accents, cut to 8
// characters in all (so at most 7 letters of the word).
#pragma once

#include <string>
#include <utility>

#include "speech/voice.h"

namespace zentril {

class RecordedWordsVoice final : public Voice {
 public:
  // The letter sounds folder, with its final separator.
  explicit RecordedWordsVoice(std::string folder) : folder_(std::move(folder)) {}
  bool Open(int, int) override { return true; }
  // Plays word after word until a key is queued.
  void Speak(std::string_view words) override;

 private:
  std::string folder_;
};

}  // namespace zentril
