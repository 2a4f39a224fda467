// The echo operations: what the interpreter shows is written to the
// console, spoken, and, while a screen recording runs, copied into the
// recording file. The file is Windows-1252 text with CR LF line ends, like
// the other files of the family.
#include "console/echo.h"

#include <cstdio>
#include <memory>

#include "console/crt.h"
#include "console/lineinput.h"
#include "console/magnifier.h"
#include "platform/clock.h"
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
  std::fwrite(text.data(), 1, text.size(), r.file.get());
  if (lineEnd) std::fputs("\r\n", r.file.get());
  std::fflush(r.file.get());
}

// Shown on the console without speech.
void Show(std::string_view text) {
  WriteBuf(text);
  WriteBuf("\r\n");
}

std::string DisplayPath(const std::string& linuxPath) {
  return LooksLikeUtf8(linuxPath) ? Utf8ToCp1252(linuxPath) : linuxPath;
}

}  // namespace

void StartSpeech(int speed, std::string_view programFolder) {
  OpenSpeechLog();
  MagnifierStart();
  InitSpeech(speed, programFolder);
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
    Show("Tela Gravada em: " + DisplayPath(r.path));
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
  if (!file) return;
  r.file = std::move(file);
  r.path = path;
  r.on = true;
  Show("Gravando tela em " + DisplayPath(r.path));
}

}  // namespace zentril
