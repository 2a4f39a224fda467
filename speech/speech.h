// The single door to speech. Every request is written to the speech log
// (ZENTRIL_SPEECH_LOG) as one line "kind<TAB>text" in UTF-8 (see
// speech/speechlog.h) and played through the wave player (speech/waveplayer.h).
// Texts are Windows-1252. A key pressed while anything sounds stops it and
// stays queued.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zentril {

void InitSpeech(int speed, std::string_view programFolder);
void DoneSpeech();
void Speak(std::string_view text);
void Spell(std::string_view text);
void SpeakChar(uint8_t c);
void PlayRecorded(std::string_view name);
bool RecordedExists(std::string_view name);
bool SpeechBusy();
void WaitSpeech();
void WaitPendingSpeech();
void StopSpeech();
void Beep();
void Click();
void WriteSpeak(std::string_view text);
void WriteLnSpeak(std::string_view text);
uint8_t ReadKeyEcho();
void FlushKeys();
std::string UpCaseAccented(std::string_view text);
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
