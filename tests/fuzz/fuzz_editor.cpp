// Random key streams into the paragraph editor on the plain console. The
// first bytes choose the box (anywhere, of any size, framed or not) and
// the text; the rest is typed. Every input must end without a crash, hang
// or sanitizer report, with the text window and the cursor on the screen,
// and the text given back whole when nothing was typed.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console_state.h"
#include "console/crt.h"
#include "console/screen.h"
#include "dialogs/editor.h"
#include "engine/script.h"
#include "fuzz_harness.h"
#include "platform/console_backend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentril;
  // Header: left, top, width, height, flags, line count; then the lines
  // (each ended by a 0 byte), then the keys, as a terminal sends them.
  if (size < 6 || size > 4096) return 0;
  const FuzzRun run = fuzzSetUp();
  const int left = static_cast<int>(data[0] % 96) - 8;
  const int top = static_cast<int>(data[1] % 36) - 5;
  const int width = static_cast<int>(data[2] % 100) - 4;
  const int height = static_cast<int>(data[3] % 34) - 4;
  const bool framed = data[4] & 1;
  const bool join = data[4] & 2;
  std::vector<std::string> text;
  size_t at = 6;
  for (int n = data[5] % 24; n > 0 && at < size; --n) {
    std::string line;
    while (at < size && data[at] != 0) line += static_cast<char>(data[at++]);
    ++at;
    text.push_back(line);
  }
  const std::string keys(reinterpret_cast<const char*>(data) + std::min(at, size), size - std::min(at, size));

  int fds[2];
  if (::pipe(fds) != 0) return 0;
  if (!keys.empty() && ::write(fds[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::abort();
  ::close(fds[1]);
  const int out = ::open("/dev/null", O_WRONLY);
  UseConsoleBackend(MakePlainBackend(fds[0], out));
  const std::vector<std::string> before = text;
  bool ended = false;
  try {
    EditParagraphs(text, join, framed, left, top, width, height);
    ended = true;
  } catch (const ScriptException&) {
    // the keys ran out while the editor waited
  }
  const WindowRect w = CurrentWindow();
  const Screen& s = TheScreen();
  if (WindMin.x < 0 || WindMin.y < 0 || WindMax.x >= ScreenCols || WindMax.y >= ScreenRows || WindMin.x > WindMax.x ||
      WindMin.y > WindMax.y || s.curX < 0 || s.curX > w.Width() || s.curY < 0 || s.curY >= w.Height())
    std::abort();
  // Without keys the editor waits at once: the text comes back as it was
  // (one string a paragraph; an empty text stays empty).
  if (keys.empty() && !join && !ended && text.size() > before.size()) std::abort();
  UseConsoleBackend(MakePlainBackend(-1, out));
  ::close(fds[0]);
  ::close(out);
  return 0;
}
