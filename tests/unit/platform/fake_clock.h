// A clock for tests whose time moves only when something waits: a sleep or
// a wait in the event loop that finds nothing ready passes its whole time
// at once. Waits and time-outs are then tested without sleeping, and the
// times they observe are exact. A wait without a limit (-1) still blocks
// for real, as only a descriptor can end it.
//
//   FakeClock clock;   // installed for the scope, starts at 0 ms
//   AddTimer(50, ...); RunEvents(-1);   // returns at once, clock.Now() == 50
#pragma once

#include <poll.h>

#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace zentril {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(int64_t startMs = 0) : now_(startMs) { UseClock(this); }
  ~FakeClock() override { UseClock(nullptr); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  int64_t NowMs() override { return now_.load(); }
  void Sleep(int64_t ms) override {
    if (ms > 0) Advance(ms);
  }
  int Poll(pollfd* fds, size_t count, int timeoutMs) override {
    const int n = ::poll(fds, static_cast<nfds_t>(count), 0);
    if (n != 0 || timeoutMs == 0) return n;
    if (timeoutMs < 0) return ::poll(fds, static_cast<nfds_t>(count), -1);
    Advance(timeoutMs);
    return 0;
  }

  void Advance(int64_t ms) { now_ += ms; }
  int64_t Now() const { return now_.load(); }

 private:
  std::atomic<int64_t> now_;
};

}  // namespace zentril
