// Everything here may run inside a signal handler, so the state is plain
// static data and the restore path uses only write() and tcsetattr().
#include "platform/terminal_state.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zentril {
namespace {

constexpr size_t kSeqMax = 256;

volatile sig_atomic_t active = 0;
volatile sig_atomic_t notices = 0;
int termIn = -1;
int termOut = -1;
termios saved{};
termios raw{};
char enterSeq[kSeqMax];
size_t enterLen = 0;
char leaveSeq[kSeqMax];
size_t leaveLen = 0;
int noticePipe[2] = {-1, -1};
bool handlersInstalled = false;

void WriteAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    const ssize_t n = ::write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    len -= static_cast<size_t>(n);
  }
}

void RestoreRaw() {
  if (!active) return;
  active = 0;
  WriteAll(termOut, leaveSeq, leaveLen);
  ::tcsetattr(termIn, TCSAFLUSH, &saved);
}

void TakeAgain() {
  ::tcsetattr(termIn, TCSAFLUSH, &raw);
  WriteAll(termOut, enterSeq, enterLen);
  active = 1;
}

void Notify(unsigned what) {
  notices = notices | static_cast<sig_atomic_t>(what);
  if (noticePipe[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(noticePipe[1], &b, 1);
  }
}

void OnQuitSignal(int sig) {
  const int saved_errno = errno;
  RestoreRaw();
  errno = saved_errno;
  ::_exit(128 + sig);
}

void OnCrashSignal(int sig) {
  RestoreRaw();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void OnWinch(int) {
  const int saved_errno = errno;
  Notify(kNoticeResized);
  errno = saved_errno;
}

void OnStop(int sig) {
  const int saved_errno = errno;
  const bool wasActive = active;
  RestoreRaw();
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // stops here until SIGCONT
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sa.sa_flags = SA_RESTART | SA_NODEFER;
  ::sigaction(sig, &sa, nullptr);
  if (wasActive) {
    TakeAgain();
    Notify(kNoticeContinued);
  }
  errno = saved_errno;
}

void OnCont(int) {
  const int saved_errno = errno;
  // After a SIGSTOP the shell may have reset the terminal.
  if (active) {
    TakeAgain();
    Notify(kNoticeContinued);
  }
  errno = saved_errno;
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  ::sigaction(sig, &sa, nullptr);
}

void InstallHandlers() {
  if (handlersInstalled) return;
  handlersInstalled = true;
  if (::pipe2(noticePipe, O_NONBLOCK | O_CLOEXEC) != 0) noticePipe[0] = noticePipe[1] = -1;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) Install(sig, OnQuitSignal, 0);
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT})
    Install(sig, OnCrashSignal, SA_RESETHAND | SA_NODEFER);
  Install(SIGWINCH, OnWinch, SA_RESTART);
  Install(SIGTSTP, OnStop, SA_RESTART | SA_NODEFER);
  Install(SIGCONT, OnCont, SA_RESTART);
  std::atexit(TerminalRestore);
}

size_t CopySeq(char* dst, std::string_view src) {
  const size_t n = std::min(src.size(), kSeqMax);
  std::memcpy(dst, src.data(), n);
  return n;
}

}  // namespace

bool TerminalEnter(int inFd, int outFd, std::string_view enter, std::string_view leave) {
  if (active) return true;
  termios current{};
  if (::tcgetattr(inFd, &current) != 0) return false;
  saved = current;
  raw = current;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  termIn = inFd;
  termOut = outFd;
  enterLen = CopySeq(enterSeq, enter);
  leaveLen = CopySeq(leaveSeq, leave);
  InstallHandlers();
  TakeAgain();
  return true;
}

void TerminalRestore() { RestoreRaw(); }

int TerminalNoticeFd() { return noticePipe[0]; }

unsigned TakeTerminalNotices() {
  char buf[64];
  while (noticePipe[0] >= 0 && ::read(noticePipe[0], buf, sizeof buf) > 0) {
  }
  const unsigned what = static_cast<unsigned>(notices);
  notices = 0;
  return what;
}

}  // namespace zentril
