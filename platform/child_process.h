// A helper program that runs beside us for a long time, joined by three
// pipes: we write its standard input and read its standard output and
// error, all without blocking, and wait on the three together. The child
// starts without a shell, with SIGPIPE and SIGUSR1 at their defaults and
// nothing blocked, whatever this process does with them; a write to a child
// that has gone fails instead of ending this program.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zentril {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (looked up in PATH). False, with the reason in `error`,
  // when it could not be started.
  bool Start(const std::vector<std::string>& argv, std::string& error);
  bool Running() const { return pid_ > 0; }
  // Closes our ends of the pipes, gives the child `graceMs` to end by
  // itself (the end of its input usually makes it quit), then kills it.
  void Close(int graceMs);
  // Sends SIGUSR1 (what a helper that can drop its work in progress uses).
  void Interrupt();

  struct Ready {
    bool failed = false;    // the wait itself failed
    bool output = false;    // standard output has bytes, or was closed
    bool errors = false;    // the same for standard error
    bool writable = false;  // standard input takes more
    bool inputGone = false; // standard input broke (the child closed it)
  };
  // Waits at most timeoutMs for any of the three (input only when
  // wantWrite). An interrupted wait reports nothing ready.
  Ready Wait(int timeoutMs, bool wantWrite);

  // Bytes read (> 0), 0 at the end of the stream, kNothing when nothing is
  // there now, kFailed on an error.
  static constexpr long kNothing = -1;
  static constexpr long kFailed = -2;
  long ReadOutput(void* buffer, size_t size) { return Read(out_, buffer, size); }
  long ReadErrors(void* buffer, size_t size) { return Read(err_, buffer, size); }
  // Bytes written (0 when the pipe is full), or kFailed.
  long Write(const void* data, size_t size);

 private:
  static long Read(int fd, void* buffer, size_t size);

  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
};

}  // namespace zentril
