// The built-in voice: joins recorded units of the diphone bank (DIFONES2
// in [TRADUTOR] DIRDIFONES) into sound, with pauses for punctuation, and
// plays it through the speech front end. It also loads the translator's
// rules and exceptions from the same folder.
#pragma once

#include <string>
#include <string_view>

namespace zentril {

// 0 when started; 1 when a folder, the index or the data file is missing;
// 2 when the translator's rules or exceptions cannot be read.
int DiphoneStart();
void DiphoneDone();
bool DiphoneStarted();
// Plays a diphone text and returns when it has been played or a key
// stopped it; `noPauses` keeps punctuation as recordings.
void SpeakDiphones(std::string_view text, bool noPauses);
// Speed-dependent values: bytes cut from unstressed units, the length
// they are never cut below, and the samples of silence between words.
void DiphoneSetTiming(int cut, int leastLength, int wordPause);

}  // namespace zentril
