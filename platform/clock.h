// Time as the rest of the program sees it: the local date and time of day
// (hundredths included, as the language's clock functions give them), a
// monotonic count of milliseconds for waits and time-outs, and sleeping.
//
// The monotonic time, the sleeps and the event loop's waits all go through
// one Clock object, so that a test can put in a clock whose time moves only
// when a wait would pass it (see tests/unit/platform/fake_clock.h) and test
// waits and time-outs without sleeping. The program always runs on the real
// clock. The date and time of day always come from the system.
#pragma once

#include <cstddef>
#include <cstdint>

struct pollfd;

namespace zentril {

struct DateParts {
  int year, month, day, dayOfWeek;  // dayOfWeek 0 = Sunday
};
struct TimeParts {
  int hour, minute, second, hundredths;
};
DateParts GetDate();
TimeParts GetTime();
// Both from one reading of the clock.
struct DateTime {
  DateParts date;
  TimeParts time;
};
DateTime LocalNow();

// Where waits and time-outs get their time. Any thread may read the time;
// the sleeps and Poll run on the thread that waits.
class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds from an arbitrary start; never goes back.
  virtual int64_t NowMs() = 0;
  // Sleeps the whole time, whatever signals arrive meanwhile.
  virtual void Sleep(int64_t ms) = 0;
  // poll(2) over `fds` for at most timeoutMs (-1: no limit): the one place
  // the event loop lets time pass.
  virtual int Poll(pollfd* fds, size_t count, int timeoutMs) = 0;
};

// The clock stays owned by its installer and must outlive its use; nullptr
// goes back to the real clock.
void UseClock(Clock* clock);

// The current clock's NowMs, Sleep and Poll.
int64_t MonotonicMs();
void SleepMs(int64_t ms);
int PollFds(pollfd* fds, size_t count, int timeoutMs);

}  // namespace zentril
