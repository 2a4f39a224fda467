// The six-key Braille keyboard: F, D, S, J, K and L are dots 1 to 6 and
// the space bar is the space key. Keys held together form a chord that
// becomes one character when the last of them goes up. Mode 1 gives the
// table's characters as they are; mode 2 also reads the capital sign and
// the number sign, as Portuguese Braille is written.
//
// Chords need the keys' releases, which only a window reports: the console
// hands its key events here only from a back end that reports releases.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/keyevent.h"

namespace zentril {

class BrailleKeyboard {
 public:
  // A mode above 2 counts as 1; mode 0 clears the chord and every state.
  void SetMode(int mode);
  int Mode() const { return mode_; }

  // A key going down: true when it is a dot key or the space bar, which
  // then only add to the chord.
  bool KeyDown(const KeyEvent& e);
  struct Up {
    bool handled = false;
    std::optional<uint8_t> character;  // the chord's character, when this up completed one
  };
  Up KeyUp(const KeyEvent& e);
  // True for a key down whose character a window would not queue while a
  // mode is on (the letters and the space bar are taken as dots).
  bool Swallows(const KeyEvent& e) const;

  // The table character of a chord's six dot bits (bit n - 1 for dot n).
  static uint8_t TableChar(int dots);

 private:
  std::optional<uint8_t> ModeTwo(uint8_t c);
  void ClearStates() { capital_ = capsLock_ = number_ = false; }

  int mode_ = 0;
  int chord_ = 0;
  int held_ = 0;
  bool capital_ = false;
  bool capsLock_ = false;
  bool number_ = false;
};

}  // namespace zentril
