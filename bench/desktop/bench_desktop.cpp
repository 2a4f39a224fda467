// Characters per second typed by KeyTypeText (what DIGITA does) into a real
// X client: an xterm running `cat > file` on an Xvfb of our own with
// openbox, all started and stopped here. Two runs: with the scripts'
// pacing (100 ms after each character) and with none. Each run's file is
// read back once cat has ended (Ctrl+D) and compared with the text sent:
// a lost, doubled or reordered character is reported as a mismatch with
// the first place it differs. Accented letters are part of the text, so
// the spare keycodes are exercised too.
//   CHARS   characters of the unpaced run (default 2000); the paced run
//           types 50 (five seconds)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/inputmacros.h"
#include "platform/text.h"
#include "platform/x11_control.h"

extern char** environ;

namespace zentril {
namespace {

using Clock = std::chrono::steady_clock;

pid_t Spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

std::string StartXvfb(pid_t& pid) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-screen", "0", "800x600x24"});
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (pid > 0 && poll(&p, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  return number.empty() ? std::string() : ":" + number;
}

bool WaitFor(const auto& done, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Types `text` (Windows-1252) into a fresh xterm with `cat > file`; returns
// the seconds it took and leaves what cat wrote (UTF-8) in `got`.
double TypeRun(DesktopControl& d, const std::string& text, int delayMs, const std::string& file, std::string& got) {
  std::remove(file.c_str());
  const std::string title = "bench " + std::to_string(delayMs);
  const pid_t xterm = Spawn({"env", "LC_ALL=C.UTF-8", "xterm", "-u8", "-T", title, "-e", "/bin/sh", "-c",
                             "exec cat > \"$0\"", file});
  const bool front = WaitFor(
      [&] {
        for (const DesktopWindow& w : d.Windows()) {
          if (w.title != title) continue;
          if (d.ActiveWindow() == w.id) return true;
          d.Act(w.id, WindowAction::Normal);
        }
        return false;
      },
      15);
  if (!front) {
    Stop(xterm);
    return -1;
  }
  // Keys sent before the terminal is up are lost, to this measurement
  // and not to the typing: a line "." is typed until cat has written one.
  const auto fileSize = [&] {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    return in ? static_cast<long>(in.tellg()) : 0L;
  };
  WaitFor(
      [&] {
        if (fileSize() > 0) return true;
        d.TypeKeysym('.');
        d.PressKey(0xff0d, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return fileSize() > 0;
      },
      15);
  const auto start = Clock::now();
  KeyTypeText(d, text, delayMs);
  d.Sync();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  KeyCombo(d, 13, false, false, 0, false);
  KeyCombo(d, 'D', true, false, 0, false);
  int status = 0;
  if (!WaitFor([&] { return waitpid(xterm, &status, WNOHANG) == xterm; }, 30)) Stop(xterm);
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  got = s.str();
  while (got.rfind(".\n", 0) == 0) got.erase(0, 2);
  return seconds;
}

std::string Text(size_t chars) {
  const std::string words = Utf8ToCp1252("Ação, pão e café; você vê? Não! 0123456789 ~{[(<>)]}. ");
  std::string out;
  while (out.size() < chars) out += words;
  out.resize(chars);
  return out;
}

void Report(const char* name, const std::string& sent, double seconds, const std::string& got) {
  const std::string want = Cp1252ToUtf8(sent) + "\n";
  if (seconds < 0) {
    std::printf("%-8s the xterm did not come to the front\n", name);
    return;
  }
  std::printf("%-8s %5zu characters in %7.3f s: %8.1f characters/s; ", name, sent.size(), seconds,
              static_cast<double>(sent.size()) / seconds);
  if (got == want) {
    std::printf("all arrived in order\n");
    return;
  }
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  std::printf("MISMATCH at byte %zu (%zu bytes arrived of %zu)\n  sent: %s\n  got:  %s\n", at, got.size(),
              want.size(), want.c_str(), got.c_str());
}

int Main() {
  pid_t xvfb = -1;
  const std::string display = StartXvfb(xvfb);
  if (display.empty()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  setenv("DISPLAY", display.c_str(), 1);
  const pid_t wm = Spawn({"openbox", "--sm-disable"});
  std::string why;
  std::unique_ptr<DesktopControl> d;
  WaitFor([&] { return (d = DesktopControl::Connect(display, why)) != nullptr; }, 10);
  if (!d) {
    std::fprintf(stderr, "no desktop: %s\n", why.c_str());
    Stop(wm);
    Stop(xvfb);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const char* env = std::getenv("CHARS");
  const size_t chars = env ? std::strtoul(env, nullptr, 10) : 2000;
  char folder[] = "/tmp/zentril-bench-desktop-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string file = std::string(folder) + "/typed.txt";
  std::string got;
  const std::string fast = Text(chars);
  Report("unpaced", fast, TypeRun(*d, fast, 0, file, got), got);
  const std::string paced = std::getenv("PACED") ? std::string(std::getenv("PACED")) : Text(50);
  Report("paced", paced, TypeRun(*d, paced, 100, file, got), got);
  std::remove(file.c_str());
  rmdir(folder);
  d.reset();
  Stop(wm);
  Stop(xvfb);
  return 0;
}

}  // namespace
}  // namespace zentril

int main() { return zentril::Main(); }
