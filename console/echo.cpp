// The echo operations: what the interpreter shows is written to the
// console, spoken, and, while a screen recording runs, copied into the
// recording file. The file is UTF-8 with LF line ends, so that the Linux
// tools the user reads it with (and zentril's own LE #) take it as it is.
#include "console/echo.h"

#include <cstdio>
#include <memory>

#include "console/crt.h"
#include "console/lineinput.h"
#include "console/magnifier.h"
#include "platform/clock.h"
#include "platform/keycodes.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "speech/speech.h"
#include "speech/speechlog.h"

namespace zentril {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

struct ScreenRecording {
  bool on = false;
  std::unique_ptr<std::FILE, FileCloser> file;
  std::string path;  // full path of this run's file, empty until first used
};

ScreenRecording& Recording() {
  static ScreenRecording rec;
  return rec;
}

void Record(std::string_view text, bool lineEnd) {
  ScreenRecording& r = Recording();
  if (!r.on || !r.file) return;
  const std::string utf8 = Cp1252ToUtf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), r.file.get());
  if (lineEnd) std::fputc('\n', r.file.get());
  std::fflush(r.file.get());
}

// Shown on the console and spoken: the user hears every change of state.
void ShowAndSay(std::string_view text) {
  WriteBuf(text);
  WriteBuf("\r\n");
  Speak(text);
}

std::string DisplayPath(const std::string& linuxPath) {
  return LooksLikeUtf8(linuxPath) ? Utf8ToCp1252(linuxPath) : linuxPath;
}

// Without the built-in voice the program would go on mute: the failure is
// shown, a beep is heard, and the program ends once Enter is pressed (or
// the input has ended), with a status that tells it failed.
[[noreturn]] void VoiceFailed(int error) {
  WriteBuf("Erro de inicializa\xE7\xE3o: " + std::to_string(error) + "\r\n");
  WriteBuf("Banco de dados de voz: " + SpeechBankName() + "\r\n");
  SetExitStatus(1);
  Beep();
  while (ReadKey() != key::Enter) {
  }
  DoneSpeech();
  DoneConsole();
}

}  // namespace

void StartSpeech(int speed, std::string_view programFolder) {
  OpenSpeechLog();
  MagnifierStart();
  if (const int error = InitSpeech(speed, programFolder); error != 0) VoiceFailed(error);
}

void WriteSpeak(std::string_view text) {
  WriteBuf(text);
  Speak(text);
}

void WriteLnSpeak(std::string_view text) {
  WriteSpeak(text);
  WriteBuf("\r\n");
}

uint8_t ReadKeyEcho() {
  const uint8_t key = ReadKey();
  StopSpeech();
  SpeakChar(key);
  return key;
}

void EchoWrite(std::string_view text) {
  WriteSpeak(text);
  Record(text, false);
}

void EchoLn() {
  WriteLnSpeak("");
  Record("", true);
}

void EchoWriteLn(std::string_view text) {
  WriteLnSpeak(text);
  Record(text, true);
}

void EchoReadLn(std::string& text) {
  ReadLine(text);
  Record(text, true);
}

void RecordText(std::string_view text) { Record(text, false); }

void RecordLine(std::string_view text) { Record(text, true); }

bool ScreenRecordingActive() { return Recording().on; }

void ResetScreenRecording() { Recording() = ScreenRecording{}; }

void ToggleScreenRecording() {
  ScreenRecording& r = Recording();
  if (r.on) {
    r.file.reset();
    r.on = false;
    ShowAndSay("Tela Gravada em: " + DisplayPath(r.path));
    return;
  }
  std::string path = r.path;
  if (path.empty()) {
    const DateTime now = LocalNow();
    char name[64];
    std::snprintf(name, sizeof name, "ZtTela-%.4d-%.2d-%.2d@%.2d-%.2d-%.2d.txt", now.date.year, now.date.month,
                  now.date.day, now.time.hour, now.time.minute, now.time.second);
    path = AbsolutePath(name);
  }
  // Appending also when the file is new: two runs started in the same
  // second keep both recordings.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "ab"));
  if (!file) {  // heard, or the user would go on believing it records
    ShowAndSay(Utf8ToCp1252("Não foi possível gravar a tela em ") + DisplayPath(path));
    return;
  }
  r.file = std::move(file);
  r.path = path;
  r.on = true;
  ShowAndSay("Gravando tela em " + DisplayPath(r.path));
}

}  // namespace zentril
