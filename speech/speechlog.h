// The speech log (ZENTRIL_SPEECH_LOG=FILE): one line per speech request,
// "kind<TAB>text" in UTF-8, flushed per line, so that tests and headless
// runs can see what would have been said. Kinds: speak, spell, char,
// recorded, wave; beep and click are written alone, without a tab. Control
// bytes inside a text are written as blanks, and a control character given
// to `char` as "#" and its code, so every request stays on one line.
#pragma once

#include <cstdint>
#include <string_view>

namespace zentril {

// Opens the log named by ZENTRIL_SPEECH_LOG when it is not open yet.
void OpenSpeechLog();
void CloseSpeechLog();
void LogSpeech(std::string_view kind, std::string_view text);
void LogSpeechChar(uint8_t c);
void LogSpeechSignal(std::string_view kind);

}  // namespace zentril
