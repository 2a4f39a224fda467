/*
 * Reads the real-time clock and splits it into local date or time-of-day parts.
 */
#include <time.h>

#include "console/crt.h"

namespace zentril {
namespace {

bool Now(tm& local, long& nanos) {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  nanos = ts.tv_nsec;
  return ::localtime_r(&ts.tv_sec, &local) != nullptr;
}

}  // namespace

DateParts GetDate() {
  tm t{};
  long ns = 0;
  Now(t, ns);
  // tm counts years from 1900 and months from 0.
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday};
}

TimeParts GetTime() {
  tm t{};
  long ns = 0;
  Now(t, ns);
  // Nanoseconds over ten million give hundredths, 0 to 99: 999999999 becomes 99.
  return {t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ns / 10000000)};
}

}  // namespace zentril
