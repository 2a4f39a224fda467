// Echo operations: show on the console, speak, and copy into the screen
// recording when one is active. The interpreter writes through these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zentril {

// Starts speech (see InitSpeech) together with the magnifier band of the
// low-vision settings ([BAIXAVISAO]).
void StartSpeech(int speed, std::string_view programFolder);

// Writes to the console and speaks, without echo or recording.
void WriteSpeak(std::string_view text);
void WriteLnSpeak(std::string_view text);
// Waits for a key, stops speech and speaks the key.
uint8_t ReadKeyEcho();

void EchoWrite(std::string_view text);
void EchoLn();
void EchoWriteLn(std::string_view text);
void EchoReadLn(std::string& text);
void RecordText(std::string_view text);
void RecordLine(std::string_view text);
void ToggleScreenRecording();
bool ScreenRecordingActive();
// Stops a recording and forgets this run's file, as at program start.
void ResetScreenRecording();

}  // namespace zentril
