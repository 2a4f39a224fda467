// The paragraph editor over a pseudo-terminal of 80 x 25 that stands for
// the user's terminal emulator, editing a text of 5,000 lines in the box
// interactive mode opens (80 x 16, framed: 14 rows of text):
//   echo      a character typed on a line until its echo has been drawn:
//             the editor's look at the key, the line editor, its speech
//             request (null audio), the difference drawing and the write
//   redraw    Page Down until the editor waits again with the caret shown:
//             the line stored and wrapped again, the move, 14 new rows
//             drawn by difference and written
// Each figure is the median (and 90th percentile) of RUNS runs (default
// 200, at most 340), in microseconds; results go to stderr.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "console/crt.h"
#include "dialogs/editor.h"

namespace zentril {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLines = 5000;
constexpr int kRows = 14;  // text rows inside the framed box

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void Report(const char* name, std::vector<double> us) {
  if (us.empty()) {
    std::fprintf(stderr, "%-7s not measured\n", name);
    return;
  }
  std::sort(us.begin(), us.end());
  std::fprintf(stderr, "%-7s median %8.1f us   p90 %8.1f us   (%zu runs)\n", name, us[us.size() / 2],
               us[us.size() * 9 / 10], us.size());
}

int OpenTerminal() {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return -1;
  winsize ws{};
  ws.ws_row = ScreenRows;
  ws.ws_col = ScreenCols;
  ::ioctl(master, TIOCSWINSZ, &ws);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0) return -1;
  ::dup2(slave, 0);
  ::dup2(slave, 1);
  ::close(slave);
  return master;
}

std::string LineName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "L%05d", i);
  return name;
}

// The user's side. Reads the terminal until `wanted` has gone by (it may
// be split over two reads).
class Typist {
 public:
  explicit Typist(int master) : master_(master) {}
  bool ReadUntil(const std::string& wanted) {
    char buf[4096];
    for (;;) {
      if (seen_.find(wanted) != std::string::npos) {
        seen_.erase(0, seen_.find(wanted) + wanted.size());
        return true;
      }
      if (seen_.size() > wanted.size()) seen_.erase(0, seen_.size() - wanted.size());
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) return false;
      seen_.append(buf, static_cast<size_t>(n));
    }
  }
  bool Send(const char* bytes) { return ::write(master_, bytes, std::strlen(bytes)) == static_cast<ssize_t>(std::strlen(bytes)); }

  // The terminal back end shows the caret when the program waits for the
  // next key: the drawing of the key before is then complete.
  static constexpr const char* kCaretShown = "\x1b[?25h";

  void Run(int runs, std::vector<double>& echo, std::vector<double>& redraw) {
    if (!ReadUntil(LineName(kRows - 1)) || !ReadUntil(kCaretShown)) return;  // the first box is drawn
    for (int i = 0; i < runs; ++i) {
      const char key[2] = {"zq"[i % 2], 0};
      auto t0 = Clock::now();
      if (!Send(key) || !ReadUntil(key)) return;
      echo.push_back(Micros(Clock::now() - t0));
      if (!ReadUntil(kCaretShown)) return;
      t0 = Clock::now();
      if (!Send("\x1b[6~") || !ReadUntil(kCaretShown)) return;
      redraw.push_back(Micros(Clock::now() - t0));
    }
    Send("\x1b");
    ReadUntil("Confirma");
    Send("s");
  }

 private:
  int master_;
  std::string seen_;
};

}  // namespace
}  // namespace zentril

int main() {
  using namespace zentril;
  const char* runsText = std::getenv("RUNS");
  const int runs = std::clamp(runsText ? std::atoi(runsText) : 200, 10, kLines / kRows - 17);
  ::setenv("ZENTRIL_CONSOLE", "terminal", 1);
  ::setenv("ZENTRIL_AUDIO", "null", 1);
  ::unsetenv("ZENTRIL_SPEECH_LOG");
  const int master = OpenTerminal();
  if (master < 0) {
    std::perror("bench_editor: pseudo-terminal");
    return 1;
  }
  std::vector<std::string> text;
  for (int i = 0; i < kLines; ++i) text.push_back(LineName(i) + " uma linha do texto");
  std::vector<double> echo;
  std::vector<double> redraw;
  std::thread typist([&] {
    Typist t(master);
    t.Run(runs, echo, redraw);
    char buf[4096];
    while (::read(master, buf, sizeof buf) > 0) {
    }
  });
  InitConsole();
  EditParagraphs(text, false, true, 1, 1, 80, 16);
  Report("echo", echo);
  Report("redraw", redraw);
  std::fflush(stderr);
  SetExitStatus(0);
  typist.detach();
  DoneConsole();
}
