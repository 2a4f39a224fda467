// One event of the console's input as a back end delivers it: a key going
// down or up, or the window gaining or losing the focus. A key is named by
// what it queues (platform/keycodes.h): a Windows-1252 character, or an
// extended code. Terminals and pipes only ever report keys going down; a
// window back end also reports releases, which the Braille keyboard's
// chords need and which never reach the key queue.
#pragma once

#include <cstdint>

#include "platform/keycodes.h"

namespace zentril {

struct KeyEvent {
  enum class Kind : uint8_t { Key, FocusIn, FocusOut };
  Kind kind = Kind::Key;
  // False for a release, which names the key as its down did (the same
  // code) with the modifiers held as it goes up.
  bool down = true;
  // `code` is an extended code (queued as 0, code), else a character.
  bool extended = false;
  uint8_t code = 0;
  uint8_t modifiers = 0;  // KeyModifier bits held with the key
  // A mouse button or the wheel standing in for the key.
  bool mouse = false;

  static KeyEvent Char(uint8_t c, uint8_t mods = 0) { return {Kind::Key, true, false, c, mods, false}; }
  static KeyEvent Extended(uint8_t c, uint8_t mods = 0) { return {Kind::Key, true, true, c, mods, false}; }
  static KeyEvent Focus(bool gained) { return {gained ? Kind::FocusIn : Kind::FocusOut}; }
  // The same key going up, the same modifiers still held.
  KeyEvent Released() const {
    KeyEvent e = *this;
    e.down = false;
    return e;
  }
  bool IsKeyDown() const { return kind == Kind::Key && down; }
  bool IsExtended(uint8_t c) const { return kind == Kind::Key && extended && code == c; }
};

}  // namespace zentril
