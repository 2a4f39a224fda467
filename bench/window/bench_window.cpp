// The window back end, measured under an Xvfb of 1920 x 1080 started here
// (the cell size then follows the screen, as on a user's desktop):
//   redraw   ConsoleRefresh after every cell changed (characters and
//            colours): drawing the canvas and sending it to the server,
//            until the server has it
//   echo     a key sent through XTest until the program has read it and
//            its echo is drawn and sent
//   zoom10   one show of the magnifier band at zoom 10 (the band's glyphs
//            already made), drawn and sent
//   zoomfont the first show at zoom 10, which makes the glyphs it needs,
//            and how much the process's resident memory grew with it
// Each figure is the median (and 90th percentile) of RUNS runs (default
// 200), in microseconds.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console_state.h"
#include "console/crt.h"
#include "console/magnifier.h"
#include "console/screen.h"

extern char** environ;

namespace zentril {
namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void Report(const char* name, std::vector<double> us) {
  std::sort(us.begin(), us.end());
  std::fprintf(stderr, "%-8s median %8.1f us   p90 %8.1f us   (%zu runs)\n", name, us[us.size() / 2],
               us[us.size() * 9 / 10], us.size());
}

// The process's resident memory in bytes.
long ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

pid_t StartXvfb(std::string& display) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1920x1080x24", nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  char c;
  std::string number;
  while (poll(&p, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  display = ":" + number;
  return number.empty() ? -1 : pid;
}

pid_t server = -1;

// Runs after the console has closed its window (registered before it).
void StopXvfb() {
  if (server <= 0) return;
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
}

int Main() {
  const int runs = std::getenv("RUNS") ? std::max(1, std::atoi(std::getenv("RUNS"))) : 200;
  std::string display;
  server = StartXvfb(display);
  std::atexit(StopXvfb);
  if (server < 0) {
    std::fprintf(stderr, "bench_window: Xvfb did not start\n");
    return 1;
  }
  setenv("DISPLAY", display.c_str(), 1);
  setenv("ZENTRIL_CONSOLE", "window", 1);
  setenv("ZENTRIL_AUDIO", "null", 1);
  InitConsole();
  SetConsoleTitle("bench-window");
  // The window must have the keyboard's focus for XTest keys to reach it.
  const std::string focus = "xdotool search --sync --name bench-window windowfocus --sync";
  if (std::system(focus.c_str()) != 0) std::fprintf(stderr, "bench_window: no focus; echo is skipped\n");
  for (int i = 0; i < 20; ++i) PumpMessages();

  std::vector<double> redraw;
  Screen& s = TheScreen();
  for (int r = 0; r < runs; ++r) {
    for (int i = 0; i < ScreenCols * ScreenRows; ++i) {
      s.chars[i] = static_cast<uint8_t>('A' + (i + r) % 26);
      s.attrs[i] = static_cast<uint8_t>(((i + r) % 7 + 1) << 4 | 15);
    }
    s.dirtyRows = ~0u;
    const auto t0 = Clock::now();
    ConsoleRefresh();
    redraw.push_back(Micros(Clock::now() - t0));
  }

  ClrScr();
  std::vector<double> echo;
  xcb_connection_t* conn = xcb_connect(display.c_str(), nullptr);
  constexpr uint8_t kKeycodeA = 38;  // "a" in the server's default keymap
  for (int r = 0; r < runs && conn && !xcb_connection_has_error(conn); ++r) {
    const auto t0 = Clock::now();
    xcb_test_fake_input(conn, XCB_KEY_PRESS, kKeycodeA, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(conn, XCB_KEY_RELEASE, kKeycodeA, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(conn);
    bool got = false;
    while (!got && Clock::now() - t0 < std::chrono::seconds(2)) {
      if (KeyPressed()) {
        WriteChar(ReadKey());
        got = true;
      }
    }
    if (!got) break;
    echo.push_back(Micros(Clock::now() - t0));
    if (WhereX() > 70) ClrScr();
  }
  if (conn) xcb_disconnect(conn);

  MagnifierOn(1, 10);
  const std::string line = "O zentril fala tudo o que mostra na tela para quem não enxerga bem.";
  const long before = ResidentBytes();
  auto t0 = Clock::now();
  MagnifierShow(line, 1);
  const double font = Micros(Clock::now() - t0);
  const double grown = static_cast<double>(ResidentBytes() - before) / (1 << 20);
  std::vector<double> zoom;
  for (int r = 0; r < runs; ++r) {
    t0 = Clock::now();
    MagnifierShow(line, 1 + r % static_cast<int>(line.size()));
    zoom.push_back(Micros(Clock::now() - t0));
  }

  Report("redraw", redraw);
  if (echo.empty())
    std::fprintf(stderr, "echo     no key came back\n");
  else
    Report("echo", echo);
  Report("zoom10", zoom);
  std::fprintf(stderr, "zoomfont %8.1f us (once), resident memory %+.1f MB\n", font, grown);
  DoneConsole();
}

}  // namespace
}  // namespace zentril

int main() { return zentril::Main(); }
