/*
 * Starts a helper with posix_spawnp and connects three close-on-exec pipes to its descriptors 0 to
 * 2. ChildProcess keeps the parent's ends, set to non-blocking. Wait polls all three together, and
 * Read and Write report "nothing now" apart from failure. Close shuts our ends first, then reaps
 * the child, killing it once the grace period is over. Start calls Close first, so starting again
 * ends any earlier child.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace zentril {
namespace {

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Resetting to -1 makes a second call harmless, as when the destructor's Close follows an earlier
// Close.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Writes to a closed pipe must fail with EPIPE rather than end the program.
void IgnoreSigpipe() {
  struct sigaction old {};
  // Only a default SIGPIPE is replaced, so a handler or ignore the program set itself stays as it
  // is.
  if (::sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    ::sigaction(SIGPIPE, &ign, nullptr);
  }
}

struct Pipe {
  int fds[2] = {-1, -1};
  ~Pipe() {
    CloseFd(fds[0]);
    CloseFd(fds[1]);
  }
  // O_CLOEXEC keeps the pipe ends out of the child; the dup2 actions give it copies on 0 to 2
  // without the flag.
  bool Open() { return ::pipe2(fds, O_CLOEXEC) == 0; }
  // The end taken is no longer closed by the destructor; the child's ends close when the Pipe
  // leaves scope.
  int Take(int end) {
    const int fd = fds[end];
    fds[end] = -1;
    return fd;
  }
};

}  // namespace

ChildProcess::~ChildProcess() { Close(100); }

bool ChildProcess::Start(const std::vector<std::string>& argv, std::string& error) {
  // Uses the same 100 ms grace as the destructor.
  Close(100);
  if (argv.empty()) {
    error = "no program";
    return false;
  }
  IgnoreSigpipe();
  Pipe in, out, err;
  if (!in.Open() || !out.Open() || !err.Open()) {
    error = std::string("no pipe: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fds[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fds[1], 2);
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

  // posix_spawnp takes char* arguments, so a mutable copy of argv supplies them, ending in the
  // required null.
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (std::string& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, cargs[0], &actions, &attr, cargs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawnp returns the error number itself rather than setting errno.
  if (rc != 0) {
    error = "cannot start " + argv[0] + ": " + std::strerror(rc);
    return false;
  }
  pid_ = pid;
  in_ = in.Take(1);
  out_ = out.Take(0);
  err_ = err.Take(0);
  SetNonBlocking(in_);
  SetNonBlocking(out_);
  SetNonBlocking(err_);
  return true;
}

void ChildProcess::Close(int graceMs) {
  CloseFd(in_);
  CloseFd(out_);
  CloseFd(err_);
  if (pid_ <= 0) return;
  int status = 0;
  bool reaped = false;
  // Checks every 2 ms: with graceMs 100, waited runs 0, 2, ... 100, which is 51 checks before
  // SIGKILL.
  for (int waited = 0; !reaped; waited += 2) {
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    // An error other than EINTR, such as ECHILD, means there is no child left to reap.
    if (r == pid_ || (r < 0 && errno != EINTR)) {
      reaped = true;
      break;
    }
    if (waited >= graceMs) break;
    struct timespec ts {0, 2'000'000};
    ::nanosleep(&ts, nullptr);
  }
  if (!reaped) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

void ChildProcess::Interrupt() {
  if (pid_ > 0) ::kill(pid_, SIGUSR1);
}

ChildProcess::Ready ChildProcess::Wait(int timeoutMs, bool wantWrite) {
  Ready ready;
  // poll ignores a negative descriptor, so a closed pipe, or input when wantWrite is false, never
  // reports anything.
  struct pollfd fds[3] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}, {wantWrite ? in_ : -1, POLLOUT, 0}};
  const int r = ::poll(fds, 3, timeoutMs);
  if (r < 0) {
    ready.failed = errno != EINTR;
    return ready;
  }
  // POLLHUP counts as readable, so the caller reads and gets 0 at the end of the stream.
  ready.output = (fds[0].revents & (POLLIN | POLLHUP)) != 0;
  ready.errors = (fds[1].revents & (POLLIN | POLLHUP)) != 0;
  ready.writable = (fds[2].revents & POLLOUT) != 0;
  ready.inputGone = (fds[2].revents & (POLLERR | POLLHUP)) != 0;
  return ready;
}

long ChildProcess::Read(int fd, void* buffer, size_t size) {
  if (fd < 0) return kFailed;
  while (true) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? kNothing : kFailed;
  }
}

long ChildProcess::Write(const void* data, size_t size) {
  if (in_ < 0) return kFailed;
  const ssize_t n = ::write(in_, data, size);
  if (n >= 0) return static_cast<long>(n);
  // A full pipe or an interrupted write both give 0 bytes; the caller writes again after the next
  // Wait.
  return errno == EAGAIN || errno == EINTR ? 0 : kFailed;
}

}  // namespace zentril
