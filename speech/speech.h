// The single door to speech. Every request is written to the speech log
// (ZENTRIL_SPEECH_LOG) as one line "kind<TAB>text" in UTF-8 (see
// speech/speechlog.h) and played through the wave player (speech/waveplayer.h).
// Texts are Windows-1252. A key pressed while anything sounds stops it and
// stays queued.
//
// Layer: speech/ uses tts/ (the engines it drives) and platform/ (audio,
// settings, key status, clock) and never console/ or anything above: keys
// reach it through platform/keystatus.h. Voices are objects behind
// speech/voice.h, chosen by the table in speech/voice_kinds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zentril {

// Starts speech (or starts it again): the voice, the speed step (0: the
// settings' own), the folder of the program's recorded messages. The
// console's StartSpeech also starts the magnifier band and reports a
// failure; the program calls that one. Returns 0, or the diphone start's
// code (speech/diphone.h) when the built-in voice could not start and no
// synthesizer speaks instead: speech then has only the recorded words and
// letters, and the program must say so rather than go on without a voice.
int InitSpeech(int speed, std::string_view programFolder);
// The diphone bank InitSpeech opens (in the folder of [TRADUTOR]
// DIRDIFONES), as the path on this machine, for the report of a failed
// start.
std::string SpeechBankName();
void DoneSpeech();
void Speak(std::string_view text);
void Spell(std::string_view text);
void SpeakChar(uint8_t c);
void PlayRecorded(std::string_view name);
bool RecordedExists(std::string_view name);
bool SpeechBusy();
// Whether a synthesizer takes the texts of Speak whole (else the built-in
// path splits them into words).
bool SynthInUse();
void WaitSpeech();
void WaitPendingSpeech();
void StopSpeech();
void Beep();
void Click();
void FlushKeys();
void PlayDtmf(std::string_view text);
void SpeakBattery();
void OpenHelp(std::string_view text);
void SpeakTime();
void SpeakDate();
// Plays a WAV file (logged as "wave<TAB>path").
void PlayWaveFile(std::string_view path);
// Plays a WAV image held in memory and waits for its end.
void PlayWaveAndWait(const std::vector<uint8_t>& image);
// The folder of the program's recorded messages given to InitSpeech, with
// a final separator (empty when none was given).
std::string SpeechProgramFolder();
// The speed step 1-5 in use.
int SpeechSpeed();

}  // namespace zentril
