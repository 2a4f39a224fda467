// The terminal back end, measured over a pseudo-terminal of 80 x 25 that
// stands for the user's terminal emulator:
//   echo    a key written to the terminal until the line editor's echo of
//           it has been drawn (its byte read back from the terminal):
//           decoding, the editor, its speech request (null audio), the
//           difference drawing and the write
//   redraw  ConsoleRefresh after every cell changed (characters and
//           colours), until the bytes are written to the terminal
// Each figure is the median (and 90th percentile) of RUNS runs (default
// 200), in microseconds; results go to stderr, the terminal gets the rest.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "console/console_state.h"
#include "console/crt.h"
#include "console/lineinput.h"
#include "console/screen.h"

namespace zentril {
namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void Report(const char* name, std::vector<double> us) {
  std::sort(us.begin(), us.end());
  std::fprintf(stderr, "%-7s median %8.1f us   p90 %8.1f us   (%zu runs)\n", name, us[us.size() / 2],
               us[us.size() * 9 / 10], us.size());
}

// Opens a pseudo-terminal of 80 x 25; the slave becomes stdin and stdout.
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

// The user's side: types `runs` keys one at a time, each once the echo of
// the one before was seen, then Enter; everything else is drained.
void Typist(int master, int runs, std::vector<double>& out, std::atomic<bool>& draining) {
  char buf[4096];
  const auto readUntil = [&](char wanted) {
    for (;;) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) return false;
      for (ssize_t i = 0; i < n; ++i)
        if (buf[i] == wanted) return true;
    }
  };
  readUntil('>');  // the prompt: the editor is about to wait
  for (int i = 0; i < runs; ++i) {
    const char key = "zq"[i % 2];
    const auto t0 = Clock::now();
    if (::write(master, &key, 1) != 1 || !readUntil(key)) return;
    out.push_back(Micros(Clock::now() - t0));
  }
  if (::write(master, "\r", 1) != 1) return;
  while (draining.load()) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
  }
}

void FillFrame(int frame) {
  Screen& s = TheScreen();
  for (int i = 0; i < ScreenCols * ScreenRows; ++i) {
    s.chars[i] = static_cast<uint8_t>('A' + (i + frame) % 26);
    s.attrs[i] = static_cast<uint8_t>(((i / 7 + frame) % 16) | (((i / 13 + frame) % 8) << 4));
  }
  s.dirtyRows = (1u << ScreenRows) - 1;
}

}  // namespace
}  // namespace zentril

int main() {
  using namespace zentril;
  const char* runsText = std::getenv("RUNS");
  const int runs = std::clamp(runsText ? std::atoi(runsText) : 200, 10, 1500);
  ::setenv("ZENTRIL_CONSOLE", "terminal", 1);
  ::setenv("ZENTRIL_AUDIO", "null", 1);
  ::unsetenv("ZENTRIL_SPEECH_LOG");
  const int master = OpenTerminal();
  if (master < 0) {
    std::perror("bench_console: pseudo-terminal");
    return 1;
  }
  std::vector<double> echo;
  std::atomic<bool> draining{true};
  std::thread typist(Typist, master, runs, std::ref(echo), std::ref(draining));

  InitConsole();
  WriteBuf(">");
  std::string text;
  EditLine(text, 2, 1, runs + 10, true);

  std::vector<double> redraw;
  for (int i = 0; i < runs; ++i) {
    FillFrame(i);
    const auto t0 = Clock::now();
    ConsoleRefresh();
    redraw.push_back(Micros(Clock::now() - t0));
  }
  if (echo.size() < static_cast<size_t>(runs)) std::fprintf(stderr, "bench_console: echo not seen\n");
  else Report("echo", echo);
  Report("redraw", redraw);
  std::fflush(stderr);
  draining.store(false);
  SetExitStatus(0);
  // DoneConsole gives the terminal back and ends the process; the typist
  // thread is still blocked reading, so end without joining it.
  typist.detach();
  DoneConsole();
}
