// Chords to characters. A chord is complete when no dot key is held any
// more; its character is looked up by its dot bits, and the space key
// turns it into a control character (space with dots 1 3 4 is Enter).
#include "console/braille.h"

#include <array>

namespace zentril {
namespace {

constexpr int kSpaceBit = 64;

// Dot bits of the six keys and of the space bar; 0 for other keys.
int KeyBit(uint8_t c) {
  switch (c | 0x20) {
    case 'f': return 1;
    case 'd': return 2;
    case 's': return 4;
    case 'j': return 8;
    case 'k': return 16;
    case 'l': return 32;
    default: return c == ' ' ? kSpaceBit : 0;
  }
}

bool IsLetter(uint8_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// A plain character key (not extended, no Ctrl): the only kind a chord uses.
bool IsChordKey(const KeyEvent& e) {
  return e.kind == KeyEvent::Kind::Key && !e.extended && !e.mouse && !(e.modifiers & kModCtrl) &&
         (e.code == ' ' || IsLetter(e.code));
}

// Indexed by the dot bits, Windows-1252.
constexpr std::array<uint8_t, 64> kTable = {
    ' ',  'a',  ',',  'b',  '\'', 'k',  ';',  'l',   //   a , b ' k ; l
    '^',  'c',  'i',  'f',  0xED, 'm',  's',  'p',   // ^ c i f í m s p
    '~',  'e',  ':',  'h',  '*',  'o',  '!',  'r',   // ~ e : h * o ! r
    0xAC, 'd',  'j',  'g',  0xE3, 'n',  't',  'q',   // ¬ d j g ã n t q
    0xFD, 0xE2, '?',  0xEA, '-',  'u',  '"',  'v',   // ý â ? ê - u " v
    '{',  0xEE, 0xF5, 0xE0, 0xF3, 'x',  0xE8, 0xE7,  // { î õ à ó x è ç
    '$',  0xFB, 0xFF, 0xFC, '}',  'z',  '=',  0xE1,  // $ û ÿ ü } z = á
    '_',  0xF4, 'w',  0xEF, '#',  'y',  0xFA, 0xE9,  // _ ô w ï # y ú é
};

constexpr uint8_t kCapitalSign = '{';
constexpr uint8_t kNumberSign = '#';

}  // namespace

uint8_t BrailleKeyboard::TableChar(int dots) { return kTable[static_cast<size_t>(dots & 63)]; }

void BrailleKeyboard::SetMode(int mode) {
  mode_ = mode <= 0 ? 0 : (mode > 2 ? 1 : mode);
  if (mode_ == 0) {
    chord_ = held_ = 0;
    ClearStates();
  }
}

bool BrailleKeyboard::Swallows(const KeyEvent& e) const { return mode_ != 0 && e.IsKeyDown() && IsChordKey(e); }

bool BrailleKeyboard::KeyDown(const KeyEvent& e) {
  if (mode_ == 0 || !e.IsKeyDown() || !IsChordKey(e)) return false;
  const int bit = KeyBit(e.code);
  if (bit == 0) return false;
  chord_ |= bit;
  held_ |= bit;
  return true;
}

BrailleKeyboard::Up BrailleKeyboard::KeyUp(const KeyEvent& e) {
  Up up;
  if (mode_ == 0 || e.kind != KeyEvent::Kind::Key || e.down) return up;
  if (!IsChordKey(e)) {
    ClearStates();
    return up;
  }
  up.handled = true;
  held_ &= ~KeyBit(e.code);
  if (held_ != 0) return up;
  const int chord = chord_;
  chord_ = 0;
  const uint8_t c = TableChar(chord);
  if (chord & kSpaceBit) {
    ClearStates();
    up.character = chord == kSpaceBit ? uint8_t{' '} : static_cast<uint8_t>(c & 0x1F);
    return up;
  }
  up.character = mode_ == 2 ? ModeTwo(c) : std::optional<uint8_t>(c);
  return up;
}

std::optional<uint8_t> BrailleKeyboard::ModeTwo(uint8_t c) {
  if (c == '\'') c = '.';
  if (c == 0xFB) c = '@';  // û
  if (number_) {
    if (c >= 'a' && c <= 'i') c = static_cast<uint8_t>('1' + (c - 'a'));
    else if (c == 'j') c = '0';
    else if (c == '~') number_ = false;
  }
  if ((capital_ || capsLock_) && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
  if (c == kNumberSign) {
    number_ = true;
    return std::nullopt;
  }
  if (c == kCapitalSign) {
    if (capital_) capsLock_ = true;
    capital_ = true;
    return std::nullopt;
  }
  capital_ = false;
  return c;
}

}  // namespace zentril
