// The console's waits on a fake clock: the time they take and the time
// they look at is the clock's, so no test sleeps.
#include <gtest/gtest.h>
#include <unistd.h>

#include "console/crt.h"
#include "platform/clock.h"
#include "tests/unit/console/console_test_util.h"
#include "tests/unit/platform/fake_clock.h"

namespace zentril {
namespace {

using testing::PlainConsoleTest;

TEST_F(PlainConsoleTest, DelayPassesItsWholeTimeClampedTo65535Ms) {
  Input("", false);
  FakeClock clock;
  Delay(250);
  EXPECT_EQ(clock.Now(), 250);
  Delay(70000);
  EXPECT_EQ(clock.Now(), 250 + 65535);
  Delay(-8);
  EXPECT_EQ(clock.Now(), 250 + 65535);
}

TEST_F(PlainConsoleTest, TheInterruptKeyIsLookedForEveryFiveMilliseconds) {
  Input("", false);
  EXPECT_FALSE(KeyPressed());  // the console exists from here on
  // From the real time on, so that the last look stays in the past for the
  // tests that run after this one on the real clock.
  FakeClock clock(MonotonicMs());
  clock.Advance(5);
  EXPECT_FALSE(TakeInterruptKey());  // a look: nothing typed yet
  ASSERT_EQ(::write(inWrite_, "\x1b[24;5~", 7), 7);  // Ctrl+F12
  EXPECT_FALSE(TakeInterruptKey());
  clock.Advance(4);
  EXPECT_FALSE(TakeInterruptKey());
  clock.Advance(1);
  EXPECT_TRUE(TakeInterruptKey());
  clock.Advance(5);
  EXPECT_FALSE(TakeInterruptKey());  // taken once
}

}  // namespace
}  // namespace zentril
