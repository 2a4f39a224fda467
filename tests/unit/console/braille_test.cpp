// The six-key Braille keyboard: chords of F D S J K L and the space bar
// into characters in both modes, fed as key downs and ups; and how the
// console hands it a back end's key events (only when they include ups).
#include <gtest/gtest.h>

#include <string>

#include "console/braille.h"
#include "console/crt.h"
#include "tests/unit/console/console_test_util.h"

namespace zentril {
namespace {

// Types `chords` on a keyboard in `mode`: chords are separated by blanks,
// each is the keys pressed together ("fd" is dots 1 and 2, "_" the space
// bar), all released in the order written unless `upsReversed`.
std::string Type(int mode, const std::string& chords, bool upsReversed = false) {
  BrailleKeyboard b;
  b.SetMode(mode);
  std::string out;
  size_t start = 0;
  while (start <= chords.size()) {
    size_t end = chords.find(' ', start);
    if (end == std::string::npos) end = chords.size();
    std::string keys = chords.substr(start, end - start);
    for (char& k : keys)
      if (k == '_') k = ' ';
    for (char k : keys) b.KeyDown(KeyEvent::Char(static_cast<uint8_t>(k)));
    if (upsReversed) keys = std::string(keys.rbegin(), keys.rend());
    for (char k : keys) {
      const auto up = b.KeyUp(KeyEvent::Char(static_cast<uint8_t>(k)).Released());
      EXPECT_TRUE(up.handled) << k;
      if (up.character) out += static_cast<char>(*up.character);
    }
    start = end + 1;
  }
  return out;
}

TEST(BrailleKeyboard, ChordsBecomeCharacters) {
  const struct {
    int mode;
    const char* chords;
    std::string typed;
  } cases[] = {
      {1, "f fd fsj fk fdsjkl", "abme\xE9"},         // é is all six dots
      {1, "dsl sjkl", "\"#"},                          // mode 1: the number sign is itself
      {1, "_", " "},                                  // the space bar alone
      {1, "_fsj", "\r"},                              // space with dots 1 3 4: Enter
      {2, "_fsj", "\r"},                              // in either mode
      {1, "_jl", "\x1b"},                             // space with dots 4 6: Esc
      {2, "sjkl f fd j", "12^"},                      // number sign: a and b are digits
      {2, "sjkl dj djk fsj", "90m"},                 // j gives 0; a letter past j stays one
      {2, "sjkl f k f", "1~a"},                       // dot 5 ends the number state
      {2, "jl f fd", "Ab"},                           // capital sign: the next letter only
      {2, "jl jl f fd _ f", "AB a"},                  // twice: caps lock, ended by the space key
      {2, "s fkl", ".@"},                             // ' is a full stop and û an at sign
      {1, "s fkl", "'\xFB"}, 
      {2, "jl", ""},                                  // a sign alone gives nothing
      {1, "a", " "},                                  // a letter that is no dot: an empty chord
  };
  for (const auto& c : cases) EXPECT_EQ(Type(c.mode, c.chords), c.typed) << c.mode << " " << c.chords;
  EXPECT_EQ(Type(1, "fd", true), "b");  // released in any order
}

TEST(BrailleKeyboard, ModesAndKeysOutsideChords) {
  BrailleKeyboard b;
  b.SetMode(3);
  EXPECT_EQ(b.Mode(), 1);
  b.SetMode(0);
  EXPECT_FALSE(b.KeyDown(KeyEvent::Char('f')));  // off: nothing is taken
  b.SetMode(2);
  EXPECT_TRUE(b.KeyDown(KeyEvent::Char('F', kModShift)));
  EXPECT_FALSE(b.KeyDown(KeyEvent::Char(key::Ctrl('f'), kModCtrl)));
  EXPECT_FALSE(b.KeyDown(KeyEvent::Extended(key::F5)));
  EXPECT_TRUE(b.Swallows(KeyEvent::Char('q')));  // a letter, though no dot
  EXPECT_FALSE(b.Swallows(KeyEvent::Char('1')));
  // A key that is no letter clears the capital state and is not handled.
  b.SetMode(0);
  b.SetMode(2);
  for (char k : {'j', 'l'}) b.KeyDown(KeyEvent::Char(static_cast<uint8_t>(k)));
  for (char k : {'j', 'l'}) b.KeyUp(KeyEvent::Char(static_cast<uint8_t>(k)).Released());
  EXPECT_FALSE(b.KeyUp(KeyEvent::Extended(key::Left).Released()).handled);
  b.KeyDown(KeyEvent::Char('f'));
  EXPECT_EQ(b.KeyUp(KeyEvent::Char('f').Released()).character, uint8_t{'a'});
}

// Key events delivered by the test; the back end reports ups or not.
class FakeKeyEvents final : public KeyEventSource {
 public:
  bool Ended() const override { return false; }
  void Press(const std::string& keys) {
    for (char k : keys) pending_.push_back(KeyEvent::Char(static_cast<uint8_t>(k)));
    for (char k : keys) pending_.push_back(KeyEvent::Char(static_cast<uint8_t>(k)).Released());
  }
};

class EventBackend final : public ConsoleBackend {
 public:
  EventBackend(FakeKeyEvents** events, bool ups) : events_(events), ups_(ups) {}
  std::unique_ptr<KeyEventSource> OpenKeyEvents() override {
    auto events = std::make_unique<FakeKeyEvents>();
    *events_ = events.get();
    return events;
  }
  bool TypeAhead() const override { return true; }
  bool ReportsKeyUps() const override { return ups_; }

 private:
  FakeKeyEvents** events_;
  bool ups_;
};

class BrailleConsoleTest : public testing::ConsoleTest {
 protected:
  std::string Settings() const override { return "[BRAILLE]\nMODO=2\n"; }
  void StartConsole() override {}
  void Start(bool ups) { UseConsoleBackend(std::make_unique<EventBackend>(&events_, ups)); }
  std::string Queued() {
    std::string keys;
    while (KeyPressed()) keys += static_cast<char>(ReadKey());
    return keys;
  }
  FakeKeyEvents* events_ = nullptr;
};

TEST_F(BrailleConsoleTest, AWindowTypesChordsAndATerminalTypesLetters) {
  Start(true);
  ASSERT_EQ(BrailleMode(), 2);
  events_->Press("jl");
  events_->Press("fd");
  events_->Press("1");   // no letter: queued as it is
  events_->Press("q");   // a letter that is no dot: a space
  EXPECT_EQ(Queued(), "B1 ");

  // Without releases no chord could end: the letters are typed as such.
  Start(false);
  ASSERT_EQ(BrailleMode(), 2);
  events_->Press("fd");
  EXPECT_EQ(Queued(), "fd");
}

}  // namespace
}  // namespace zentril
