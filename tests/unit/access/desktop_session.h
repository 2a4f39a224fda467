// A desktop session of our own for the accessibility tests and benchmark:
// an Xvfb (its display number through -displayfd), a private session bus
// (dbus-daemon, which starts the accessibility bus launcher on demand) and
// the GTK test application focus_app.py, talked to line by line. The
// process's DISPLAY and DBUS_SESSION_BUS_ADDRESS point at them while the
// session lives; everything started is stopped at the end.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/scoped_env.h"

extern char** environ;

namespace zentril::testing {

// A child process with, optionally, its stdin and stdout on pipes of ours.
class Child {
 public:
  Child(const std::vector<std::string>& argv, bool pipes) {
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (pipes && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipes) {
      posix_spawn_file_actions_adddup2(&actions, in[0], 0);
      posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pipes) {
      close(in[0]);
      close(out[1]);
      toChild_ = in[1];
      fromChild_ = out[0];
    }
  }
  ~Child() { Stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Running() const { return pid_ > 0; }

  // One line from the child's stdout, waiting at most timeoutMs.
  std::optional<std::string> ReadLine(int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (const size_t nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd p{fromChild_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
      char chunk[256];
      const ssize_t n = read(fromChild_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // A child that died must fail the write, not end the test with SIGPIPE.
  bool WriteLine(const std::string& line) {
    signal(SIGPIPE, SIG_IGN);
    const std::string text = line + "\n";
    return write(toChild_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  void Stop() {
    if (toChild_ >= 0) close(toChild_);
    if (fromChild_ >= 0) close(fromChild_);
    toChild_ = fromChild_ = -1;
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1, fromChild_ = -1;
  std::string buffer_;
};

// The first line a server writes on a descriptor of ours (Xvfb's display
// number, dbus-daemon's address), and the server itself.
inline std::unique_ptr<Child> StartAnnouncing(std::vector<std::string> argv, const std::string& flagPrefix,
                                              std::string& announced) {
  int fds[2];
  if (pipe(fds) != 0) return nullptr;
  for (std::string& a : argv)
    if (a == "FD") a = flagPrefix + std::to_string(fds[1]);
  auto child = std::make_unique<Child>(argv, false);
  close(fds[1]);
  std::string line;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (child->Running() && poll(&p, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  close(fds[0]);
  announced = line;
  return child;
}

class DesktopSession {
 public:
  explicit DesktopSession(const std::string& appPath) {
    std::string number, address;
    xvfb_ = StartAnnouncing({"Xvfb", "-displayfd", "FD", "-nolisten", "tcp", "-screen", "0", "800x600x24"}, "",
                            number);
    if (number.empty()) return;
    display_.Set(":" + number);
    // Xvfb -displayfd takes the number alone; dbus-daemon wants --print-address=N.
    bus_ = StartAnnouncing({"dbus-daemon", "--session", "--nofork", "FD"}, "--print-address=", address);
    if (address.empty()) return;
    busAddress_.Set(address);
    app_ = std::make_unique<Child>(std::vector<std::string>{"/usr/bin/python3", appPath}, true);
    ready_ = app_->ReadLine(20000) == std::optional<std::string>("ready");
  }
  ~DesktopSession() {
    if (app_) {
      app_->WriteLine("quit");
      app_->Stop();
    }
    if (bus_) bus_->Stop();
    if (xvfb_) xvfb_->Stop();
  }

  bool Ready() const { return ready_; }

  // Sends a line to the application; its answer ("ok <time>" or the
  // rectangle asked for), or nothing.
  std::optional<std::string> Ask(const std::string& line) {
    if (!app_->WriteLine(line)) return std::nullopt;
    return app_->ReadLine();
  }

 private:
  ScopedEnv display_{"DISPLAY", std::nullopt};
  ScopedEnv busAddress_{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
  ScopedEnv atspiAddress_{"AT_SPI_BUS_ADDRESS", std::nullopt};
  ScopedEnv noBridge_{"NO_AT_BRIDGE", std::nullopt};
  std::unique_ptr<Child> xvfb_, bus_, app_;
  bool ready_ = false;
};

}  // namespace zentril::testing
