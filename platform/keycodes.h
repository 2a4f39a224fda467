// The one table of key codes, as scripts and the console's key queue see
// them. A character key is its Windows-1252 byte; every other key is an
// extended key, queued as 0 followed by its code: the IBM PC codes of the
// function and editing keys (with a second code when Ctrl is held), the
// scan code of a letter with Alt, and a few keys of their own.
//
// The tables are X-macros, expanded here into the `key::` names and the
// lookup arrays, so a code is written exactly once. Every back end (the
// xterm decoder, a window's key events) and every reader of keys (line
// editor, screen review, the console's own keys) uses these names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zentril {

// Modifier keys held with a key, as bits.
enum KeyModifier : uint8_t { kModShift = 1, kModAlt = 2, kModCtrl = 4 };

// KEY(name, plain code, code with Ctrl held)
#define ZENTRIL_EXTENDED_KEYS(KEY)                                                                  \
  KEY(F1, 59, 94) KEY(F2, 60, 95) KEY(F3, 61, 96) KEY(F4, 62, 97) KEY(F5, 63, 98) KEY(F6, 64, 99) \
  KEY(F7, 65, 100) KEY(F8, 66, 101) KEY(F9, 67, 102) KEY(F10, 68, 103) KEY(F11, 69, 104)          \
  KEY(F12, 70, 105) KEY(Home, 71, 119) KEY(Up, 72, 113) KEY(PageUp, 73, 132) KEY(Left, 75, 115)   \
  KEY(Right, 77, 116) KEY(End, 79, 117) KEY(Down, 80, 114) KEY(PageDown, 81, 118)                 \
  KEY(Insert, 82, 255) KEY(Delete, 83, 83)

// KEY(letter, scan code): Alt with a letter queues the letter's IBM PC
// keyboard scan code.
#define ZENTRIL_ALT_LETTERS(KEY)                                                                     \
  KEY(A, 30) KEY(B, 48) KEY(C, 46) KEY(D, 32) KEY(E, 18) KEY(F, 33) KEY(G, 34) KEY(H, 35) KEY(I, 23) \
  KEY(J, 36) KEY(K, 37) KEY(L, 38) KEY(M, 50) KEY(N, 49) KEY(O, 24) KEY(P, 25) KEY(Q, 16) KEY(R, 19) \
  KEY(S, 31) KEY(T, 20) KEY(U, 22) KEY(V, 47) KEY(W, 17) KEY(X, 45) KEY(Y, 21) KEY(Z, 44)

// KEY(digit, code): Alt with 1 .. 9 queues 120 .. 128, with 0 queues 129.
#define ZENTRIL_ALT_DIGITS(KEY)                                                                   \
  KEY(1, 120) KEY(2, 121) KEY(3, 122) KEY(4, 123) KEY(5, 124) KEY(6, 125) KEY(7, 126) KEY(8, 127) \
  KEY(9, 128) KEY(0, 129)

// KEY(name, code): extended keys outside the tables above.
#define ZENTRIL_OTHER_EXTENDED_KEYS(KEY) KEY(ShiftInsert, 254) KEY(ShiftTab, 15)

// KEY(name, byte): keys that queue a control character.
#define ZENTRIL_CHARACTER_KEYS(KEY) \
  KEY(Backspace, 8) KEY(Tab, 9) KEY(CtrlEnter, 10) KEY(Enter, 13) KEY(Esc, 27) KEY(CtrlBackspace, 127)

namespace key {

#define ZENTRIL_KEY_PLAIN_AND_CTRL(name, plain, ctrl) \
  inline constexpr uint8_t name = plain;              \
  inline constexpr uint8_t Ctrl##name = ctrl;
ZENTRIL_EXTENDED_KEYS(ZENTRIL_KEY_PLAIN_AND_CTRL)
#undef ZENTRIL_KEY_PLAIN_AND_CTRL

#define ZENTRIL_KEY_ALT(which, code) inline constexpr uint8_t Alt##which = code;
ZENTRIL_ALT_LETTERS(ZENTRIL_KEY_ALT)
ZENTRIL_ALT_DIGITS(ZENTRIL_KEY_ALT)
#undef ZENTRIL_KEY_ALT

#define ZENTRIL_KEY_CODE(name, code) inline constexpr uint8_t name = code;
ZENTRIL_OTHER_EXTENDED_KEYS(ZENTRIL_KEY_CODE)
ZENTRIL_CHARACTER_KEYS(ZENTRIL_KEY_CODE)
#undef ZENTRIL_KEY_CODE

// The control character Ctrl with a letter (or one of @ [ \ ] ^ _) types.
constexpr uint8_t Ctrl(char c) { return static_cast<uint8_t>(c & 0x1F); }

}  // namespace key

// An extended key of the first table: its name and both codes.
struct ExtendedKey {
  std::string_view name;
  uint8_t plain;
  uint8_t ctrl;
};

inline constexpr ExtendedKey kExtendedKeys[] = {
#define ZENTRIL_KEY_ENTRY(name, plain, ctrl) {#name, plain, ctrl},
    ZENTRIL_EXTENDED_KEYS(ZENTRIL_KEY_ENTRY)
#undef ZENTRIL_KEY_ENTRY
};

// Every named extended code, for looking names up both ways.
struct NamedKey {
  std::string_view name;
  uint8_t code;
};

inline constexpr NamedKey kExtendedKeyNames[] = {
#define ZENTRIL_KEY_ENTRY(name, plain, ctrl) {#name, plain}, {"Ctrl" #name, ctrl},
    ZENTRIL_EXTENDED_KEYS(ZENTRIL_KEY_ENTRY)
#undef ZENTRIL_KEY_ENTRY
#define ZENTRIL_KEY_ENTRY(which, code) {"Alt" #which, code},
    ZENTRIL_ALT_LETTERS(ZENTRIL_KEY_ENTRY) ZENTRIL_ALT_DIGITS(ZENTRIL_KEY_ENTRY)
#undef ZENTRIL_KEY_ENTRY
#define ZENTRIL_KEY_ENTRY(name, code) {#name, code},
    ZENTRIL_OTHER_EXTENDED_KEYS(ZENTRIL_KEY_ENTRY)
#undef ZENTRIL_KEY_ENTRY
};

// The code an extended key of the first table queues with `modifiers`
// held: its Ctrl code with Ctrl, 254 for Insert with Shift, else its plain
// code. `plain` must be a plain code of that table.
constexpr uint8_t ExtendedKeyCode(uint8_t plain, uint8_t modifiers) {
  for (const ExtendedKey& k : kExtendedKeys)
    if (k.plain == plain) {
      if (modifiers & kModCtrl) return k.ctrl;
      if (plain == key::Insert && (modifiers & kModShift)) return key::ShiftInsert;
      return plain;
    }
  return plain;
}

// The code Alt with a letter (either case) queues; 0 for other characters.
constexpr uint8_t AltLetterCode(char c) {
  constexpr std::array<uint8_t, 26> kScan = {
#define ZENTRIL_KEY_SCAN(which, code) code,
      ZENTRIL_ALT_LETTERS(ZENTRIL_KEY_SCAN)
#undef ZENTRIL_KEY_SCAN
  };
  const char lower = static_cast<char>(c | 0x20);
  return lower >= 'a' && lower <= 'z' ? kScan[static_cast<size_t>(lower - 'a')] : 0;
}

// The code Alt with a digit queues; 0 for other characters.
constexpr uint8_t AltDigitCode(char c) {
  if (c == '0') return key::Alt0;
  return c >= '1' && c <= '9' ? static_cast<uint8_t>(key::Alt1 + (c - '1')) : 0;
}

// The name of an extended code ("CtrlF12", "AltQ"); empty when unnamed.
// Delete keeps its code with Ctrl: 83 is named "Delete".
constexpr std::string_view ExtendedKeyName(uint8_t code) {
  for (const NamedKey& k : kExtendedKeyNames)
    if (k.code == code) return k.name;
  return {};
}

constexpr std::optional<uint8_t> ExtendedKeyByName(std::string_view name) {
  for (const NamedKey& k : kExtendedKeyNames)
    if (k.name == name) return k.code;
  return std::nullopt;
}

// Two names share a code only where the keys are one (Ctrl+Delete is
// Delete); anything else would make a key mean two things.
constexpr bool ExtendedCodesAreDistinct() {
  for (const NamedKey& a : kExtendedKeyNames)
    for (const NamedKey& b : kExtendedKeyNames)
      if (&a != &b && a.code == b.code && !(a.code == key::Delete)) return false;
  return true;
}
static_assert(ExtendedCodesAreDistinct(), "an extended key code is used twice");
static_assert(AltLetterCode('x') == key::AltX && AltDigitCode('0') == key::Alt0);

}  // namespace zentril
