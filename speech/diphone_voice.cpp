/*
 * Adapts the diphone bank to the Voice interface: Open starts it, Speak translates words and plays
 * them without pauses, and Close ends it.
 */
#include "speech/diphone_voice.h"

#include "speech/diphone.h"
#include "tts/translator.h"

namespace zentril {

bool DiphoneVoice::Open(int, int) {
  startError_ = DiphoneStart();
  if (startError_ == 0) return true;
  DiphoneDone();
  return false;
}

void DiphoneVoice::Speak(std::string_view words) { SpeakDiphones(WordsToDiphones(words), false); }

void DiphoneVoice::Close() { DiphoneDone(); }

}  // namespace zentril
