// The event loop's timers, watches and sources, on a fake clock: every
// wait passes its time at once, so the times seen are exact.
#include "platform/eventloop.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/keystatus.h"
#include "tests/unit/platform/fake_clock.h"

namespace zentril {
namespace {

// Two connected sockets; `a` is watched, writing to `b` makes it readable.
struct SocketPair {
  SocketPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    a = fds[0];
    b = fds[1];
  }
  ~SocketPair() {
    ::close(a);
    ::close(b);
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;
  void Send() { EXPECT_EQ(::write(b, "x", 1), 1); }
  int a, b;
};

class EventLoopTest : public ::testing::Test {
 protected:
  // Everything a test adds is taken away again, so tests do not leak into
  // each other when the binary runs them all in one process.
  int Watch(int fd, short events, FdHandler handler) {
    const int id = WatchFd(fd, events, std::move(handler));
    watchIds_.push_back(id);
    return id;
  }
  int Timer(int64_t ms, TimerHandler handler, bool repeat = false) {
    const int id = AddTimer(ms, std::move(handler), repeat);
    timerIds_.push_back(id);
    return id;
  }
  int Source(std::shared_ptr<EventSource> source) {
    const int id = AddSource(std::move(source));
    sourceIds_.push_back(id);
    return id;
  }
  void TearDown() override {
    for (int id : watchIds_) UnwatchFd(id);
    for (int id : timerIds_) CancelTimer(id);
    for (int id : sourceIds_) RemoveSource(id);
  }

  FakeClock clock_;
  std::vector<int> watchIds_, timerIds_, sourceIds_;
};

TEST_F(EventLoopTest, NothingToWaitOnReturnsAtOnce) {
  EXPECT_FALSE(RunEvents(-1));
  EXPECT_FALSE(RunEvents(500));
  EXPECT_EQ(clock_.Now(), 0);
  // A disabled watch counts as nothing.
  SocketPair s;
  const int id = Watch(s.a, POLLIN, [](short) {});
  EnableWatch(id, false);
  s.Send();
  EXPECT_FALSE(RunEvents(-1));
  EXPECT_EQ(clock_.Now(), 0);
}

TEST_F(EventLoopTest, TimersRunInDueOrderThenInTheOrderAdded) {
  std::vector<std::pair<std::string, int64_t>> runs;
  const auto note = [&](const char* name) { return [&runs, name] { runs.emplace_back(name, MonotonicMs()); }; };
  Timer(30, note("a"));
  Timer(10, note("b"));
  Timer(20, note("c"));
  Timer(10, note("d"));
  Timer(0, note("now"));
  while (runs.size() < 5) ASSERT_TRUE(RunEvents(-1));
  const std::vector<std::pair<std::string, int64_t>> expected = {
      {"now", 0}, {"b", 10}, {"d", 10}, {"c", 20}, {"a", 30}};
  EXPECT_EQ(runs, expected);
  EXPECT_FALSE(RunEvents(-1));  // one-shot timers are gone
}

TEST_F(EventLoopTest, ATimerBoundsTheWaitButNotTheCallersLimit) {
  bool ran = false;
  Timer(40, [&] { ran = true; });
  EXPECT_FALSE(RunEvents(15));
  EXPECT_FALSE(ran);
  EXPECT_EQ(clock_.Now(), 15);
  EXPECT_FALSE(RunEvents(0));
  EXPECT_EQ(clock_.Now(), 15);
  EXPECT_TRUE(RunEvents(1000));
  EXPECT_TRUE(ran);
  EXPECT_EQ(clock_.Now(), 40);
}

TEST_F(EventLoopTest, CancelledTimersNeverRun) {
  std::vector<std::string> runs;
  const int early = Timer(5, [&] { runs.push_back("early"); });
  int partner = 0;
  Timer(10, [&] {
    runs.push_back("first");
    CancelTimer(partner);  // due in the same round, after this one
  });
  partner = Timer(10, [&] { runs.push_back("partner"); });
  Timer(20, [&] { runs.push_back("last"); });
  CancelTimer(early);
  CancelTimer(early);  // twice is harmless
  CancelTimer(987654);  // so is an id never given
  while (RunEvents(-1)) {
  }
  EXPECT_EQ(runs, (std::vector<std::string>{"first", "last"}));
  EXPECT_EQ(clock_.Now(), 20);
}

TEST_F(EventLoopTest, RepeatingTimerKeepsItsPeriodSkipsMissedRunsAndCancelsItself) {
  std::vector<int64_t> at;
  int id = 0;
  id = Timer(
      10,
      [&] {
        at.push_back(MonotonicMs());
        if (at.size() == 4) CancelTimer(id);
      },
      true);
  ASSERT_TRUE(RunEvents(-1));
  ASSERT_TRUE(RunEvents(-1));
  clock_.Advance(35);  // at 55 three runs are overdue: one is made
  ASSERT_TRUE(RunEvents(0));
  ASSERT_TRUE(RunEvents(-1));
  EXPECT_FALSE(RunEvents(-1));  // cancelled from inside its own run
  EXPECT_EQ(at, (std::vector<int64_t>{10, 20, 55, 65}));
}

TEST_F(EventLoopTest, WhatAHandlerAddsRunsFromTheNextRoundOn) {
  SocketPair s;
  s.Send();
  std::vector<std::string> runs;
  Watch(s.a, POLLIN, [&](short) {
    if (runs.empty()) {
      Timer(0, [&] { runs.push_back("timer"); });
      Watch(s.a, POLLIN, [&](short) { runs.push_back("watch"); });
    }
    runs.push_back("first");
  });
  ASSERT_TRUE(RunEvents(0));
  EXPECT_EQ(runs, std::vector<std::string>{"first"});
  ASSERT_TRUE(RunEvents(0));
  EXPECT_EQ(runs, (std::vector<std::string>{"first", "first", "watch", "timer"}));
}

TEST_F(EventLoopTest, AWatchIsChangedAndRemovedFromInsideItsHandler) {
  SocketPair s;
  std::vector<short> seen;
  int id = 0;
  const std::string tag = "watch";
  id = Watch(s.a, POLLIN, [&, tag](short revents) {
    seen.push_back(revents);
    if (revents & POLLOUT) ModifyWatch(id, POLLIN);
    if (revents & POLLIN) {
      UnwatchFd(id);
      // The handler outlives its removal until it returns.
      EXPECT_EQ(tag, "watch");
    }
  });
  EXPECT_FALSE(RunEvents(0));  // nothing to read yet
  ModifyWatch(id, POLLOUT);
  EXPECT_TRUE(RunEvents(0));
  EXPECT_FALSE(RunEvents(0));  // back to POLLIN only
  s.Send();
  EXPECT_TRUE(RunEvents(0));
  s.Send();
  EXPECT_FALSE(RunEvents(0));  // removed
  EXPECT_EQ(seen, (std::vector<short>{POLLOUT, POLLIN}));
}

TEST_F(EventLoopTest, AWatchRemovedByAnEarlierHandlerOfTheRoundDoesNotRun) {
  SocketPair s;
  s.Send();
  int second = 0;
  std::vector<std::string> runs;
  Watch(s.a, POLLIN, [&](short) {
    runs.push_back("first");
    UnwatchFd(second);
  });
  second = Watch(s.a, POLLIN, [&](short) { runs.push_back("second"); });
  ASSERT_TRUE(RunEvents(0));
  EXPECT_EQ(runs, std::vector<std::string>{"first"});
}

// A source that asks for a wait of `limitMs`, optionally over one
// descriptor, and has work from its `workOn`-th dispatch on.
class TestSource : public EventSource {
 public:
  TestSource(int limitMs, int fd, int workOn) : limitMs_(limitMs), fd_(fd), workOn_(workOn) {}
  int Prepare(std::vector<SourceFd>& fds) override {
    ++prepared;
    if (fd_ >= 0) fds.push_back({fd_, POLLIN, 0});
    return limitMs_;
  }
  bool Dispatch(const std::vector<SourceFd>& fds) override {
    ++dispatched;
    dispatchedAt.push_back(MonotonicMs());
    lastRevents = fds.empty() ? 0 : fds[0].revents;
    if (nested) RunEvents(0);
    return dispatched >= workOn_;
  }
  int prepared = 0, dispatched = 0;
  short lastRevents = 0;
  bool nested = false;
  std::vector<int64_t> dispatchedAt;

 private:
  int limitMs_, fd_, workOn_;
};

TEST_F(EventLoopTest, ASourcesPrepareShortensTheWait) {
  auto source = std::make_shared<TestSource>(5, -1, 3);
  Source(source);
  EXPECT_TRUE(RunEvents(1000));
  EXPECT_EQ(source->dispatchedAt, (std::vector<int64_t>{5, 10, 15}));
  EXPECT_EQ(source->prepared, 3);
  // With no work the caller's limit still holds: the last wait is cut to it.
  auto idle = std::make_shared<TestSource>(5, -1, 1000);
  RemoveSource(sourceIds_.back());
  Source(idle);
  EXPECT_FALSE(RunEvents(12));
  EXPECT_EQ(idle->dispatchedAt, (std::vector<int64_t>{20, 25, 27}));
}

TEST_F(EventLoopTest, ASourceSeesItsOwnDescriptorsBesideTheWatches) {
  SocketPair watched, own;
  int watchRuns = 0;
  Watch(watched.a, POLLIN, [&](short) { ++watchRuns; });
  auto source = std::make_shared<TestSource>(-1, own.a, 1);
  Source(source);
  own.Send();
  EXPECT_TRUE(RunEvents(-1));
  EXPECT_EQ(source->lastRevents, POLLIN);
  EXPECT_EQ(watchRuns, 0);
  // Dispatched after a time-out too, with nothing reported.
  char c;
  ASSERT_EQ(::read(own.a, &c, 1), 1);
  EXPECT_TRUE(RunEvents(7));
  EXPECT_EQ(source->lastRevents, 0);
  EXPECT_EQ(source->dispatched, 2);
  EXPECT_EQ(clock_.Now(), 7);
}

TEST_F(EventLoopTest, ARoundNestedInADispatchLeavesTheSourceOut) {
  auto source = std::make_shared<TestSource>(0, -1, 1);
  source->nested = true;
  Source(source);
  EXPECT_TRUE(RunEvents(0));
  EXPECT_EQ(source->prepared, 1);
  EXPECT_EQ(source->dispatched, 1);
  EXPECT_TRUE(RunEvents(0));  // free again for the next round
  EXPECT_EQ(source->prepared, 2);
}

TEST_F(EventLoopTest, ARemovedSourceIsNeitherPreparedNorDispatched) {
  auto source = std::make_shared<TestSource>(0, -1, 1);
  const int sourceId = Source(source);
  SocketPair s;
  s.Send();
  Watch(s.a, POLLIN, [&](short) { RemoveSource(sourceId); });
  EXPECT_TRUE(RunEvents(0));
  EXPECT_EQ(source->prepared, 1);
  EXPECT_EQ(source->dispatched, 0);
  EXPECT_TRUE(RunEvents(0));
  EXPECT_EQ(source->prepared, 1);
}

// On the real clock a wait cut short for a timer may wake a millisecond
// early by rounding; the loop waits on rather than returning empty-handed.
TEST(EventLoopRealClock, ATimerEndsAnEndlessWait) {
  for (int ms : {0, 1, 2, 3}) {
    bool ran = false;
    const int id = AddTimer(ms, [&] { ran = true; });
    EXPECT_TRUE(RunEvents(-1)) << ms;
    EXPECT_TRUE(ran) << ms;
    CancelTimer(id);
  }
}

TEST(Clock, SleepsAndDelaysPassOnTheInstalledClock) {
  FakeClock clock(1000);
  EXPECT_EQ(MonotonicMs(), 1000);
  SleepMs(250);
  SleepMs(-3);
  EXPECT_EQ(MonotonicMs(), 1250);
  // Without a console a delay is clamped to 0 .. 65535 ms.
  Delay(70000);
  EXPECT_EQ(MonotonicMs(), 1250 + 65535);
  Delay(-1);
  EXPECT_EQ(MonotonicMs(), 1250 + 65535);
}

}  // namespace
}  // namespace zentril
