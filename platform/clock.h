// Time as the rest of the program sees it: the local date and time of day
// (hundredths included, as the language's clock functions give them), a
// monotonic count of milliseconds for waits and time-outs, and sleeping.
#pragma once

#include <cstdint>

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

// Milliseconds from an arbitrary start; never goes back.
int64_t MonotonicMs();
// Sleeps the whole time, whatever signals arrive meanwhile.
void SleepMs(int64_t ms);

}  // namespace zentril
