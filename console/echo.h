// Echo operations: show on the console, speak, and copy into the screen
// recording when one is active. The interpreter writes through these.
#pragma once

#include <string>
#include <string_view>

namespace zentril {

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
