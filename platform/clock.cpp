#include "platform/clock.h"

#include <time.h>

#include <cerrno>

namespace zentril {
namespace {

bool Now(tm& local, long& nanos) {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  nanos = ts.tv_nsec;
  return ::localtime_r(&ts.tv_sec, &local) != nullptr;
}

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

int64_t MonotonicMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SleepMs(int64_t ms) {
  if (ms <= 0) return;
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace zentril
