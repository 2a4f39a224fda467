// Everything here may run inside a signal handler, so the state is plain
// static data and the restore path uses only write() and tcsetattr().
#include "platform/terminal_state.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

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
// The record of the settings this run took the terminal from, kept in a
// folder of the user's own, so that the next start on the same terminal
// can give them back after a run that could not (kill -9, power loss of
// the session's process). Only the run that wrote it removes it.
char recordPath[512] = {0};
volatile sig_atomic_t recordWritten = 0;

struct TerminalRecord {
  uint32_t magic = 0x5a545452;  // "ZTTR"
  int32_t pid = 0;
  termios settings{};
};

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

void ForgetRecord() {
  if (recordWritten) ::unlink(recordPath);
  recordWritten = 0;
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
  ForgetRecord();
  errno = saved_errno;
  ::_exit(128 + sig);
}

void OnCrashSignal(int sig) {
  RestoreRaw();
  ForgetRecord();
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

// The record's file for the terminal on fd: a folder only this user can
// use (made 0700 and checked to be a real folder of ours), one file a
// terminal device. Empty when there is no safe place.
std::string RecordFileFor(int fd) {
  struct stat tty {};
  if (::fstat(fd, &tty) != 0 || !S_ISCHR(tty.st_mode)) return {};
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder = runtime != nullptr && runtime[0] == '/' ? runtime : "/tmp";
  folder += "/zentril-" + std::to_string(::getuid());
  ::mkdir(folder.c_str(), 0700);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 077) != 0)
    return {};
  return folder + "/terminal-" + std::to_string(static_cast<unsigned long long>(tty.st_rdev));
}

// A record left by a run that is gone: its settings are the terminal's
// own, put back before this run saves what it finds.
void RecoverAbandoned(int inFd, int outFd, std::string_view leave) {
  const int fd = ::open(recordPath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  TerminalRecord rec;
  const ssize_t n = ::read(fd, &rec, sizeof rec);
  ::close(fd);
  if (n != static_cast<ssize_t>(sizeof rec) || rec.magic != TerminalRecord{}.magic || rec.pid <= 0) return;
  if (::kill(rec.pid, 0) == 0 || errno != ESRCH) return;  // still running (or not ours to judge)
  ::tcsetattr(inFd, TCSANOW, &rec.settings);
  WriteAll(outFd, leave.data(), leave.size());
  ::unlink(recordPath);
}

void WriteRecord() {
  const std::string temp = std::string(recordPath) + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  TerminalRecord rec;
  rec.pid = static_cast<int32_t>(::getpid());
  rec.settings = saved;
  const bool whole = ::write(fd, &rec, sizeof rec) == static_cast<ssize_t>(sizeof rec);
  ::close(fd);
  if (whole && ::rename(temp.c_str(), recordPath) == 0)
    recordWritten = 1;
  else
    ::unlink(temp.c_str());
}

// Takes the record unless a live run on this terminal holds it (a zentril
// started from another keeps the first one's record).
void TakeRecord(int inFd, int outFd, std::string_view leave) {
  const std::string path = RecordFileFor(inFd);
  if (path.empty() || path.size() >= sizeof recordPath) return;
  std::memcpy(recordPath, path.c_str(), path.size() + 1);
  RecoverAbandoned(inFd, outFd, leave);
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
  TakeRecord(inFd, outFd, leave);
  const bool recordFree = recordPath[0] != 0 && ::access(recordPath, F_OK) != 0;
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
  if (recordFree) WriteRecord();
  TakeAgain();
  return true;
}

void TerminalRestore() {
  RestoreRaw();
  ForgetRecord();
}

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
