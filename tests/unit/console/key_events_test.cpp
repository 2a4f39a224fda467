// Key events from a back end that reports keys going down and up (as a
// window does): downs reach the key queue in order with their modifiers,
// ups only reach the key event hook, and the hook sees every keyboard
// event exactly once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "console/crt.h"
#include "tests/unit/console/console_test_util.h"

namespace zentril {
namespace {

// Events the test delivers by hand.
class FakeKeyEvents final : public KeyEventSource {
 public:
  bool Ended() const override { return false; }
  void Deliver(const KeyEvent& e) { pending_.push_back(e); }
  // A key going down and then up.
  void Press(const KeyEvent& e) {
    Deliver(e);
    Deliver(e.Released());
  }
};

class EventBackend final : public ConsoleBackend {
 public:
  explicit EventBackend(FakeKeyEvents** events) : events_(events) {}
  std::unique_ptr<KeyEventSource> OpenKeyEvents() override {
    auto events = std::make_unique<FakeKeyEvents>();
    *events_ = events.get();
    return events;
  }
  bool TypeAhead() const override { return true; }

 private:
  FakeKeyEvents** events_;
};

// "a", "13" for a blank or control character, "0,63" for an extended key,
// then "S"/"A"/"C" for the modifiers and "^" for a key going up.
std::string Show(const KeyEvent& e) {
  std::string s = e.extended     ? "0," + std::to_string(e.code)
                  : e.code <= 32 ? std::to_string(e.code)
                                 : std::string(1, static_cast<char>(e.code));
  if (e.modifiers & kModShift) s += 'S';
  if (e.modifiers & kModAlt) s += 'A';
  if (e.modifiers & kModCtrl) s += 'C';
  if (!e.down) s += '^';
  return s;
}

class KeyEventTest : public testing::ConsoleTest {
 protected:
  void StartConsole() override { UseConsoleBackend(std::make_unique<EventBackend>(&events_)); }
  void TearDown() override {
    SetKeyEventHook({});
    ConsoleTest::TearDown();
  }
  // Records every event the hook sees; takes the downs of `taken`.
  void WatchKeys(std::string taken = "") {
    SetKeyEventHook([this, taken](const KeyEvent& e) {
      seen_.push_back(Show(e));
      return e.down && !e.extended && taken.find(static_cast<char>(e.code)) != std::string::npos;
    });
  }
  // What the queue holds, read key by key, with the modifiers as in Show.
  std::string Queued() {
    std::string keys;
    while (KeyPressed()) {
      KeyEvent e;
      e.code = ReadKey();
      if (e.code == 0) {
        e.extended = true;
        e.code = ReadKey();
      }
      e.modifiers = LastKeyModifiers();
      keys += (keys.empty() ? "" : " ") + Show(e);
    }
    return keys;
  }
  std::string Seen() const {
    std::string s;
    for (const std::string& e : seen_) s += (s.empty() ? "" : " ") + e;
    return s;
  }

  FakeKeyEvents* events_ = nullptr;
  std::vector<std::string> seen_;
};

TEST_F(KeyEventTest, DownsAreQueuedInOrderAndUpsOnlyReachTheHook) {
  WatchKeys();
  events_->Press(KeyEvent::Char('a'));
  events_->Press(KeyEvent::Extended(key::End, kModShift));
  events_->Deliver(KeyEvent::Char('B', kModShift));
  events_->Deliver(KeyEvent::Extended(key::CtrlLeft, kModCtrl));
  events_->Deliver(KeyEvent::Char('B').Released());  // Shift went up first
  events_->Deliver(KeyEvent::Extended(key::CtrlLeft, kModCtrl).Released());
  events_->Press(KeyEvent::Char(key::Enter));
  EXPECT_EQ(Queued(), "a 0,79S BS 0,115C 13");
  EXPECT_EQ(Seen(), "a a^ 0,79S 0,79S^ BS 0,115C B^ 0,115C^ 13 13^");
}

TEST_F(KeyEventTest, UpsNeedNoHookAndNeverFillTheQueue) {
  for (int i = 0; i < 200; ++i) events_->Deliver(KeyEvent::Char('x').Released());
  events_->Deliver(KeyEvent::Char('y'));
  EXPECT_EQ(Queued(), "y");
}

TEST_F(KeyEventTest, ADownTheHookTakesIsNotQueued) {
  WatchKeys("fd ");  // as Braille dots would be
  for (const char c : std::string("f dx")) events_->Deliver(KeyEvent::Char(static_cast<uint8_t>(c)));
  for (const char c : std::string("fd x")) events_->Deliver(KeyEvent::Char(static_cast<uint8_t>(c)).Released());
  EXPECT_EQ(Queued(), "x");
  EXPECT_EQ(Seen(), "f 32 d x f^ d^ 32^ x^");
}

TEST_F(KeyEventTest, TheHookSeesAKeyOnceWhileItWaitsForRoom) {
  WatchKeys();
  for (int i = 0; i < 63; ++i) PushKey('k');
  events_->Deliver(KeyEvent::Extended(key::F5));  // needs two entries: waits
  events_->Deliver(KeyEvent::Extended(key::F5).Released());
  PumpMessages();
  PumpMessages();
  EXPECT_EQ(Seen(), "");
  EXPECT_EQ(ReadKey(), 'k');  // room now
  PumpMessages();
  EXPECT_EQ(Seen(), "0,63 0,63^");
  std::string rest = Queued();
  EXPECT_EQ(rest.substr(rest.size() - 6), "k 0,63");
}

TEST_F(KeyEventTest, ConsoleKeysMouseAndFocusAreNotShownToTheHook) {
  WatchKeys();
  const uint8_t ctrlAlt = kModCtrl | kModAlt;
  events_->Press(KeyEvent::Extended(key::CtrlF11, ctrlAlt));
  KeyEvent click = KeyEvent::Char(key::Enter);
  click.mouse = true;
  events_->Press(click);
  events_->Deliver(KeyEvent::Focus(false));
  events_->Deliver(KeyEvent::Focus(true));
  EXPECT_EQ(Queued(), "13");
  EXPECT_EQ(BrailleMode(), 1);
  EXPECT_EQ(Seen(), "0,104AC^");  // the console took the down; the up is the keyboard's
}

TEST_F(KeyEventTest, OnlyKeysGoingDownActAsConsoleKeys) {
  events_->Deliver(KeyEvent::Extended(key::CtrlF11, kModCtrl | kModAlt).Released());
  events_->Deliver(KeyEvent::Char('z'));
  EXPECT_EQ(Queued(), "z");
  EXPECT_EQ(BrailleMode(), 0);

  // The interrupt key is looked for behind keys waiting for room, at most
  // every few milliseconds.
  for (int i = 0; i < KeyQueue::kCapacity; ++i) PushKey('k');
  events_->Deliver(KeyEvent::Char('z'));
  events_->Deliver(KeyEvent::Extended(key::CtrlF12, kModCtrl).Released());
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(TakeInterruptKey());
  events_->Deliver(KeyEvent::Extended(key::CtrlF12, kModCtrl));
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(TakeInterruptKey());
}

TEST_F(KeyEventTest, DiscardedTypeAheadStillPassesTheHook) {
  WatchKeys("f");
  events_->Deliver(KeyEvent::Char('f'));
  events_->Deliver(KeyEvent::Char('q'));
  events_->Deliver(KeyEvent::Char('f').Released());
  DiscardTypeAhead();
  EXPECT_EQ(Queued(), "");
  EXPECT_EQ(Seen(), "f q f^");
  events_->Press(KeyEvent::Char('r'));
  EXPECT_EQ(Queued(), "r");
}

}  // namespace
}  // namespace zentril
