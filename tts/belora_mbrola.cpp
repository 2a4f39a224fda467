// One child per engine, started at open and ended at close. Pipes are
// non-blocking and served by one poll loop, so a long text can never
// deadlock with MBROLA writing samples while we are still writing lines.
#include "tts/belora_mbrola.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace zentril {

namespace {

// Silence the startup check asks for: 40 ms.
constexpr int kProbeMs = 40;
// Once the expected samples are in, this long without data ends the text.
constexpr int kTailIdleMs = 15;
// Without any data for this long the process is taken as stuck.
constexpr int kStallMs = 3000;

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Writes to a closed pipe must fail with EPIPE rather than end the program.
void IgnoreSigpipe() {
  struct sigaction old {};
  if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, nullptr);
  }
}

}  // namespace

std::string MbrolaDatabasePath(const std::string& voice) {
  if (voice.find('/') != std::string::npos) return voice;
  std::string debian = "/usr/share/mbrola/" + voice + "/" + voice;
  struct stat st {};
  if (stat(debian.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return debian;
  return voice;
}

MbrolaProcess::~MbrolaProcess() { Close(); }

bool MbrolaProcess::Start(const std::string& program, const std::string& database) {
  Close();
  lastError_.clear();
  struct stat st {};
  if (stat(database.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(database.c_str(), R_OK) != 0) {
    lastError_ = "voice database not found: " + database;
    return false;
  }
  IgnoreSigpipe();
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) != 0) return false;
  if (pipe2(outPipe, O_CLOEXEC) != 0) {
    close(inPipe[0]);
    close(inPipe[1]);
    return false;
  }
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(inPipe[0]);
    close(inPipe[1]);
    close(outPipe[0]);
    close(outPipe[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  // The child must not inherit an ignored SIGPIPE or a blocked SIGUSR1.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGUSR1);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> args = {program, "-e", database, "-", "-.raw"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  if (rc != 0) {
    close(inPipe[1]);
    close(outPipe[0]);
    close(errPipe[0]);
    lastError_ = "cannot start " + program + ": " + std::strerror(rc);
    return false;
  }
  pid_ = pid;
  in_ = inPipe[1];
  out_ = outPipe[0];
  err_ = errPipe[0];
  SetNonBlocking(in_);
  SetNonBlocking(out_);
  SetNonBlocking(err_);

  // The voice answers a short silence, or the database was refused.
  long long got = 0;
  bool ok = Synthesize({"_ " + std::to_string(kProbeMs)}, 0,
                       [&got](const int16_t*, size_t n) {
                         got += static_cast<long long>(n);
                         return true;
                       });
  if (!ok || got == 0) {
    std::string why = lastError_;
    Close();
    lastError_ = why.empty() ? "the voice gave no sound" : why;
    return false;
  }
  return true;
}

void MbrolaProcess::Close() {
  CloseFd(in_);
  CloseFd(out_);
  CloseFd(err_);
  pending_.clear();
  if (pid_ > 0) {
    // End of input makes MBROLA quit; give it a moment, then insist.
    int status = 0;
    bool reaped = false;
    for (int i = 0; i < 50 && !reaped; ++i) {
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || (r < 0 && errno != EINTR)) {
        reaped = true;
        break;
      }
      struct timespec ts {0, 2'000'000};
      nanosleep(&ts, nullptr);
    }
    if (!reaped) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  pid_ = -1;
}

void MbrolaProcess::ReadErrors() {
  char buf[1024];
  while (err_ >= 0) {
    ssize_t n = read(err_, buf, sizeof buf);
    if (n > 0) {
      errorSeen_ = true;
      lastError_.append(buf, static_cast<size_t>(n));
      if (lastError_.size() > 255) lastError_.erase(0, lastError_.size() - 255);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
}

MbrolaProcess::Wait MbrolaProcess::Pump(int timeoutMs, bool wantWrite, bool& writable,
                                        const SampleCallback* onSamples, bool& keepGoing) {
  writable = false;
  struct pollfd fds[3] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}, {wantWrite ? in_ : -1, POLLOUT, 0}};
  int r = poll(fds, 3, timeoutMs);
  if (r < 0) return errno == EINTR ? Wait::Idle : Wait::Dead;
  if (r == 0) return Wait::Idle;
  if (fds[1].revents & (POLLIN | POLLHUP)) ReadErrors();
  if (fds[2].revents & POLLOUT) writable = true;
  if (fds[2].revents & (POLLERR | POLLHUP)) return Wait::Dead;
  bool gotData = false;
  if (fds[0].revents & (POLLIN | POLLHUP)) {
    uint8_t buf[16384];
    while (true) {
      ssize_t n = read(out_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) return Wait::Dead;
      if (n < 0) break;
      gotData = true;
      pending_.insert(pending_.end(), buf, buf + n);
      size_t whole = pending_.size() / 2;
      if (whole > 0 && onSamples != nullptr && keepGoing) {
        std::vector<int16_t> samples(whole);
        for (size_t k = 0; k < whole; ++k)
          samples[k] = static_cast<int16_t>(pending_[2 * k] | (pending_[2 * k + 1] << 8));
        if (!(*onSamples)(samples.data(), whole)) keepGoing = false;
      }
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(whole * 2));
    }
  }
  return gotData ? Wait::Data : Wait::Idle;
}

bool MbrolaProcess::Synthesize(const std::vector<std::string>& lines, long long expectedSamples,
                               const SampleCallback& onSamples) {
  if (pid_ <= 0) return false;
  errorSeen_ = false;
  stopRequested_ = false;
  std::string input;
  // An empty line is only sent as the last one, so that the flush follows a
  // line of the text.
  for (size_t i = 0; i < lines.size(); ++i)
    if (!lines[i].empty() || i + 1 == lines.size()) input += lines[i] + "\n";
  input += "#\n";
  size_t written = 0;
  long long received = 0;
  bool keepGoing = true;
  SampleCallback counting = [&](const int16_t* s, size_t n) {
    received += static_cast<long long>(n);
    return onSamples(s, n);
  };
  // MBROLA's output falls a little short of the summed durations.
  // At least one sample must come, however slowly the voice loads.
  long long enough = std::max(1LL, expectedSamples - expectedSamples / 10 - 1600);
  long long lastData = NowMs();
  while (true) {
    if (stopRequested_ || !keepGoing) {
      // Finish the line being written, so that the flush stands alone.
      size_t nl = input.find('\n', written);
      std::string tail = nl == std::string::npos ? std::string() : input.substr(written, nl + 1 - written);
      Abort(tail + "#\n");
      return !errorSeen_;
    }
    bool wantWrite = written < input.size();
    bool writable = false;
    Wait w = Pump(wantWrite ? 50 : kTailIdleMs, wantWrite, writable, &counting, keepGoing);
    if (w == Wait::Dead) {
      lastError_ = "MBROLA ended";
      Close();
      return false;
    }
    if (writable && wantWrite) {
      ssize_t n = write(in_, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        lastError_ = "MBROLA ended";
        Close();
        return false;
      }
    }
    long long now = NowMs();
    if (w == Wait::Data) {
      lastData = now;
      continue;
    }
    if (written < input.size()) {
      if (!writable && now - lastData > kStallMs) break;
      continue;
    }
    if (received >= enough && now - lastData >= kTailIdleMs) break;
    if (now - lastData > kStallMs) break;
  }
  ReadErrors();
  return !errorSeen_;
}

void MbrolaProcess::Abort(const std::string& tail) {
  if (pid_ <= 0) return;
  kill(pid_, SIGUSR1);
  // A flush after the signal puts MBROLA back at the start of a text; what
  // it still had comes out and is dropped.
  size_t sent = 0;
  long long start = NowMs();
  long long lastData = start;
  bool keepGoing = false;
  while (true) {
    bool wantWrite = sent < tail.size();
    bool writable = false;
    Wait w = Pump(kTailIdleMs, wantWrite, writable, nullptr, keepGoing);
    if (w == Wait::Dead) {
      Close();
      return;
    }
    if (writable && wantWrite) {
      ssize_t n = write(in_, tail.data() + sent, tail.size() - sent);
      if (n > 0) sent += static_cast<size_t>(n);
    }
    long long now = NowMs();
    if (w == Wait::Data) lastData = now;
    if (sent == tail.size() && now - lastData >= 2 * kTailIdleMs) break;
    if (now - start > kStallMs) break;
  }
  pending_.clear();
}

}  // namespace zentril
