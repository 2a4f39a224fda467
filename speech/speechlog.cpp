/*
 * Writes the speech log: each request becomes one text line, and each line is flushed as it is
 * written. A single namespace-scope Log holds the file and two flags. The log is opened lazily on
 * the first write, from the environment, and is tried only once until CloseSpeechLog clears that
 * try. After one successful open, later opens append instead of truncating.
 */
#include "speech/speechlog.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/text.h"

namespace zentril {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

struct Log {
  std::unique_ptr<std::FILE, FileCloser> file;
  bool tried = false;
  bool openedBefore = false;  // a reopened log is appended to, not truncated
};

// At namespace scope, so that it outlives the exit routine that closes it.
Log theLog;

Log& TheLog() { return theLog; }

// Each write opens the log itself if needed, so callers need not call OpenSpeechLog first. With no
// log it does nothing.
void WriteLine(const std::string& line) {
  OpenSpeechLog();
  std::FILE* f = TheLog().file.get();
  if (!f) return;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

// Control bytes become blanks before the Windows-1252 text is converted, so "a\nb" is logged as "a
// b" and stays on one line.
std::string Printable(std::string_view text) {
  std::string clean(text);
  for (char& c : clean)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  return Cp1252ToUtf8(clean);
}

}  // namespace

void OpenSpeechLog() {
  Log& log = TheLog();
  // An empty or missing variable is not looked up again on every line, only after CloseSpeechLog
  // resets `tried`.
  if (log.file || log.tried) return;
  log.tried = true;
  const char* path = std::getenv("ZENTRIL_SPEECH_LOG");
  if (!path || !*path) return;
  log.file.reset(std::fopen(path, log.openedBefore ? "a" : "w"));
  // This stays true once set, so a log closed and reopened keeps its earlier lines.
  log.openedBefore = log.openedBefore || log.file != nullptr;
}

void CloseSpeechLog() {
  TheLog().file.reset();
  TheLog().tried = false;
}

void LogSpeech(std::string_view kind, std::string_view text) {
  WriteLine(std::string(kind) + "\t" + Printable(text));
}

void LogSpeechChar(uint8_t c) {
  // Control characters are written as their code, e.g. byte 9 gives "char\t#9".
  if (c < 32 || c == 127) {
    WriteLine("char\t#" + std::to_string(c));
    return;
  }
  const char ch = static_cast<char>(c);
  WriteLine("char\t" + Cp1252ToUtf8(std::string_view(&ch, 1)));
}

void LogSpeechSignal(std::string_view kind) { WriteLine(std::string(kind)); }

}  // namespace zentril
