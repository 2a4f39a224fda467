// The real clock is CLOCK_MONOTONIC, nanosleep and poll; an installed
// Clock (a test's) takes over all three.
#include "platform/clock.h"

#include <poll.h>
#include <time.h>

#include <atomic>
#include <cerrno>

namespace zentril {
namespace {

bool Now(tm& local, long& nanos) {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  nanos = ts.tv_nsec;
  return ::localtime_r(&ts.tv_sec, &local) != nullptr;
}

// The real clock is plain functions rather than an object, so that it still
// works while static objects are destroyed at exit.
int64_t RealNowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void RealSleep(int64_t ms) {
  if (ms <= 0) return;
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// Null: the real clock. Atomic, as other threads may read the time while a
// test swaps clocks.
std::atomic<Clock*> installed{nullptr};

}  // namespace

DateTime LocalNow() {
  tm t{};
  long ns = 0;
  Now(t, ns);
  return {{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday},
          {t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ns / 10000000)}};
}

DateParts GetDate() { return LocalNow().date; }
TimeParts GetTime() { return LocalNow().time; }

void UseClock(Clock* clock) { installed.store(clock); }

int64_t MonotonicMs() {
  Clock* c = installed.load();
  return c ? c->NowMs() : RealNowMs();
}

void SleepMs(int64_t ms) {
  if (Clock* c = installed.load()) {
    c->Sleep(ms);
  } else {
    RealSleep(ms);
  }
}

int PollFds(pollfd* fds, size_t count, int timeoutMs) {
  Clock* c = installed.load();
  return c ? c->Poll(fds, count, timeoutMs) : ::poll(fds, static_cast<nfds_t>(count), timeoutMs);
}

}  // namespace zentril
