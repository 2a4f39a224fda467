/*
 * Turns raw input bytes into KeyEvents. Feed appends bytes to pending_, and Decode calls DecodeOne
 * item by item. DecodeOne sends ESC to DecodeEscape, bytes from 0x80 up to DecodeUtf8, and handles
 * single bytes itself. DecodeEscape collects "ESC [" (CSI) and "ESC O" (SS3) sequences and hands
 * their parameter text and final byte to EmitCsi or EmitSs3. Those parse with ParseParams and map
 * through TildeKey, LetterKey, RxvtArrow, ModsFromParam and EmitCodeKey. A step that returns 0
 * leaves its bytes waiting in pending_ until more arrive or Flush decodes them as they stand.
 * afterCr_ is the only state carried from item to item.
 */
#include "platform/keydecoder.h"

#include "platform/text.h"

namespace zentril {
namespace {

// Bytes a CSI or SS3 sequence may span, counting ESC and its introducer; once the scan reaches
// this without a final byte, the ESC is taken as a lone Esc key.
constexpr size_t kMaxSequence = 64;

// `plain` is a plain code of the extended key table.
void EmitExt(std::vector<KeyEvent>& out, uint8_t plain, uint8_t mods) {
  // The code is derived by ExtendedKeyCode from the plain code and the modifiers, and the
  // modifiers are also kept on the event.
  out.push_back(KeyEvent::Extended(ExtendedKeyCode(plain, mods), mods));
}

bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

KeyEvent AltLetter(int c) { return KeyEvent::Extended(AltLetterCode(static_cast<char>(c)), kModAlt); }
KeyEvent AltDigit(int c) { return KeyEvent::Extended(AltDigitCode(static_cast<char>(c)), kModAlt); }

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
uint8_t ModsFromParam(int m) {
  // Values 0 and 1 (absent, or no modifier) give none. Examples: 5 gives bits 4, Ctrl; 3 gives
  // bits 2, Alt; 10 gives bits 9 = 8|1, Alt and Shift, since Meta is folded into Alt.
  if (m < 2) return 0;
  const int bits = m - 1;
  uint8_t mods = 0;
  if (bits & 1) mods |= kModShift;
  if (bits & (2 | 8)) mods |= kModAlt;
  if (bits & 4) mods |= kModCtrl;
  return mods;
}

// A key named by its character code with modifiers (xterm's
// modifyOtherKeys "CSI 27;m;code~" and the "CSI code;m u" form).
void EmitCodeKey(std::vector<KeyEvent>& out, int code, uint8_t mods) {
  // The checks run in order. Enter, Backspace (0x7F or the Backspace code), Tab and Esc keep their
  // own keys whatever the modifiers, and Ctrl picks CtrlEnter or CtrlBackspace. Alt wins over Ctrl
  // for letters and digits. Anything else is converted to Windows-1252 and dropped when the result
  // is below 32.
  const bool ctrl = (mods & kModCtrl) != 0;
  if (code == key::Enter) return out.push_back(KeyEvent::Char(ctrl ? key::CtrlEnter : key::Enter, mods));
  if (code == 0x7F || code == key::Backspace)
    return out.push_back(KeyEvent::Char(ctrl ? key::CtrlBackspace : key::Backspace, mods));
  if (code == key::Tab || code == key::Esc) return out.push_back(KeyEvent::Char(static_cast<uint8_t>(code), mods));
  if ((mods & kModAlt) && IsLetter(code)) return out.push_back(AltLetter(code));
  if ((mods & kModAlt) && IsDigit(code)) return out.push_back(AltDigit(code));
  if (ctrl && IsLetter(code)) return out.push_back(KeyEvent::Char(key::Ctrl(static_cast<char>(code)), mods));
  // A negative code (the -1 default when the code parameter is missing) skips conversion and is
  // dropped by the test below.
  const int b = code < 0 ? -1 : UnicodeToCp1252(static_cast<char32_t>(code));
  if (b >= 32) out.push_back(KeyEvent::Char(static_cast<uint8_t>(b), mods));
}

// b is the SGR first parameter, or the X10 button byte with its offset of 32 removed. Bit 32 marks
// motion and bit 64 the wheel, and the low two bits pick the button. Wheel values 0 and 1 become
// Up and Down; buttons 0, 1 and 2 become Enter, F9 and Esc; everything else yields nothing.
void EmitMouse(std::vector<KeyEvent>& out, int b) {
  if (b & 32) return;  // motion
  KeyEvent e;
  if (b & 64) {
    const int wheel = b & 3;
    if (wheel == 0)
      e = KeyEvent::Extended(key::Up);
    else if (wheel == 1)
      e = KeyEvent::Extended(key::Down);
    else
      return;
  } else {
    switch (b & 3) {
      case 0: e = KeyEvent::Char(key::Enter); break;
      case 1: e = KeyEvent::Extended(key::F9); break;
      case 2: e = KeyEvent::Char(key::Esc); break;
      default: return;  // release (X10)
    }
  }
  e.mouse = true;
  out.push_back(e);
}

// Holds up to eight fields. given tells an empty field ("1;;5") from an explicit 0, so Get returns
// the default for both absent and empty fields.
struct Params {
  int values[8] = {0};
  bool given[8] = {false};
  int count = 0;
  int Get(int i, int def) const { return i < count && given[i] ? values[i] : def; }
};

// Parses "1;5" style parameters; false when other bytes are in them.
bool ParseParams(std::string_view text, Params& p) {
  p = Params{};
  // Empty text means zero fields, so every Get returns its default. Each ';' or ':' opens a new
  // field, and a ninth field fails. Example: "1;5" gives count 2 and values {1, 5}.
  if (text.empty()) return true;
  p.count = 1;
  for (char c : text) {
    if (c == ';' || c == ':') {
      if (p.count == 8) return false;
      ++p.count;
    } else if (IsDigit(c)) {
      int& v = p.values[p.count - 1];
      // Digits stop accumulating once the value reaches 100000, so a long run of digits cannot
      // overflow; the value stays below 1000000.
      if (v < 100000) v = v * 10 + (c - '0');
      p.given[p.count - 1] = true;
    } else {
      return false;
    }
  }
  return true;
}

// The plain code of the key "CSI n ~" names; 0 for none.
uint8_t TildeKey(int n) {
  // Numbers 9, 10, 16 and 22 are not listed, so they give 0 and the caller ignores the sequence.
  switch (n) {
    case 1: case 7: return key::Home;
    case 2: return key::Insert;
    case 3: return key::Delete;
    case 4: case 8: return key::End;
    case 5: return key::PageUp;
    case 6: return key::PageDown;
    case 11: return key::F1;
    case 12: return key::F2;
    case 13: return key::F3;
    case 14: return key::F4;
    case 15: return key::F5;
    case 17: return key::F6;
    case 18: return key::F7;
    case 19: return key::F8;
    case 20: return key::F9;
    case 21: return key::F10;
    case 23: return key::F11;
    case 24: return key::F12;
    default: return 0;
  }
}

// Final bytes shared by CSI and SS3: the arrows, Home and End, and F1 to F4 for P to S; other
// bytes give 0.
uint8_t LetterKey(char c) {
  switch (c) {
    case 'A': return key::Up;
    case 'B': return key::Down;
    case 'C': return key::Right;
    case 'D': return key::Left;
    case 'H': return key::Home;
    case 'F': return key::End;
    case 'P': return key::F1;
    case 'Q': return key::F2;
    case 'R': return key::F3;
    case 'S': return key::F4;
    default: return 0;
  }
}

// rxvt's lower-case arrows: "ESC O a" is Ctrl+Up, "ESC [ a" Shift+Up.
uint8_t RxvtArrow(char c) {
  switch (c) {
    case 'a': return key::Up;
    case 'b': return key::Down;
    case 'c': return key::Right;
    case 'd': return key::Left;
    default: return 0;
  }
}

// A complete CSI sequence: `params` between "ESC [" and the final byte.
void EmitCsi(std::vector<KeyEvent>& out, std::string_view params, char final) {
  // Only reports ending in 'M' are decoded, so SGR releases ending in 'm' are consumed with no
  // event. Only the first parameter (the button) is used; the coordinates are ignored.
  if (!params.empty() && params.front() == '<') {  // SGR-1006 mouse
    Params p;
    if ((final == 'M') && ParseParams(params.substr(1), p)) EmitMouse(out, p.Get(0, 0));
    return;
  }
  // Focus in, focus out and back-tab ("ESC [ Z", Shift+Tab) are recognised only with no
  // parameters.
  if (params.empty() && final == 'I') return out.push_back(KeyEvent::Focus(true));
  if (params.empty() && final == 'O') return out.push_back(KeyEvent::Focus(false));
  if (params.empty() && final == 'Z') return out.push_back(KeyEvent::Char(key::Tab, kModShift));
  Params p;
  if (!ParseParams(params, p)) return;
  // '~' carries its modifiers in the second parameter; '^', '$' and '@' add Ctrl, Shift or both on
  // top. Example: "ESC [ 5 ; 3 ~" is PageUp with Alt, and "ESC [ 5 ^" is PageUp with Ctrl.
  if (final == '~' || final == '^' || final == '$' || final == '@') {
    const int n = p.Get(0, 0);
    // "CSI 27;m;code~": the code is the third parameter and the modifier the second.
    if (n == 27 && final == '~') return EmitCodeKey(out, p.Get(2, -1), ModsFromParam(p.Get(1, 1)));
    const uint8_t k = TildeKey(n);
    if (!k) return;
    uint8_t mods = ModsFromParam(p.Get(1, 1));
    if (final == '^') mods |= kModCtrl;
    if (final == '$') mods |= kModShift;
    if (final == '@') mods |= kModCtrl | kModShift;
    return EmitExt(out, k, mods);
  }
  // "CSI code;m u": the code comes first and the modifier second; a missing code gives -1, which
  // EmitCodeKey drops.
  if (final == 'u') return EmitCodeKey(out, p.Get(0, -1), ModsFromParam(p.Get(1, 1)));
  // Example: "ESC [ 1 ; 5 A" is Up with Ctrl; plain "ESC [ A" falls back to the default 1, no
  // modifiers.
  if (uint8_t k = LetterKey(final)) return EmitExt(out, k, ModsFromParam(p.Get(1, 1)));
  // Lower-case arrows count only without parameters, and always mean Shift.
  if (uint8_t k = RxvtArrow(final); k && params.empty()) return EmitExt(out, k, kModShift);
}

void EmitSs3(std::vector<KeyEvent>& out, std::string_view params, char final) {
  Params p;
  if (!ParseParams(params, p)) return;
  // The modifiers come from the last field, whether one field or several are given; with none, the
  // default 1 gives no modifiers.
  const uint8_t mods = ModsFromParam(p.Get(p.count > 0 ? p.count - 1 : 0, 1));
  if (uint8_t k = LetterKey(final)) return EmitExt(out, k, mods);
  if (uint8_t k = RxvtArrow(final)) return EmitExt(out, k, kModCtrl);
  if (final == 'M') return out.push_back(KeyEvent::Char(key::Enter, mods));
  // Application keypad: ESC O j .. y are * + , - . / 0 .. 9; ESC O X is =.
  if (final >= 'j' && final <= 'y') return out.push_back(KeyEvent::Char(static_cast<uint8_t>(final - 'j' + '*'), mods));
  if (final == 'X') return out.push_back(KeyEvent::Char('=', mods));
}

}  // namespace

// Bytes are appended before decoding, so a sequence split across reads is completed by a later
// Feed.
void KeyDecoder::Feed(std::string_view bytes, std::vector<KeyEvent>& out) {
  pending_.append(bytes);
  Decode(false, out);
}

// With final set, every decoding step consumes at least one byte, so pending_ is left empty.
void KeyDecoder::Flush(std::vector<KeyEvent>& out) { Decode(true, out); }

void KeyDecoder::Decode(bool final, std::vector<KeyEvent>& out) {
  size_t pos = 0;
  while (pos < pending_.size()) {
    // Only the consumed prefix is erased afterwards, so an unfinished item stays at the front of
    // pending_ for the next call.
    const size_t used = DecodeOne(std::string_view(pending_).substr(pos), final, out);
    if (used == 0) break;
    pos += used;
  }
  pending_.erase(0, pos);
}

size_t KeyDecoder::DecodeOne(std::string_view buf, bool final, std::vector<KeyEvent>& out) {
  const auto b = static_cast<unsigned char>(buf[0]);
  // afterCr_ lasts for one item only. It is cleared here and set again only by CR, so "\r\n" gives
  // one Enter but "\r", "x", "\n" gives two.
  const bool wasCr = afterCr_;
  afterCr_ = false;
  if (b == 0x1B) return DecodeEscape(buf, final, out);
  if (b >= 0x80) return DecodeUtf8(buf, final, out);
  // In terminal mode every other byte is a key by itself. NUL is dropped, 0x7F is Backspace and
  // 0x08 is Ctrl+Backspace, and CR and LF pass through as their own codes.
  if (options_.terminal) {
    switch (b) {
      case 0: return 1;  // Ctrl+Space: no key
      case 0x7F: out.push_back(KeyEvent::Char(key::Backspace)); return 1;
      case 0x08: out.push_back(KeyEvent::Char(key::CtrlBackspace, kModCtrl)); return 1;
      default: out.push_back(KeyEvent::Char(b)); return 1;
    }
  }
  switch (b) {
    case '\r':
      afterCr_ = true;
      out.push_back(KeyEvent::Char(key::Enter));
      return 1;
    case '\n':
      if (!wasCr) out.push_back(KeyEvent::Char(key::Enter));
      return 1;
    case 0:
      // In plain mode NUL starts a two-byte extended key. A trailing NUL waits with afterCr_
      // restored, so the retry sees the same state. On Flush the NUL is dropped.
      if (buf.size() < 2) {
        if (!final) {
          afterCr_ = wasCr;
          return 0;
        }
        return 1;
      }
      out.push_back(KeyEvent::Extended(static_cast<uint8_t>(buf[1])));
      return 2;
    default:
      out.push_back(KeyEvent::Char(b));
      return 1;
  }
}

// The lead byte sets the length: 110xxxxx is two, 1110xxxx three, 11110xxx four. A stray
// continuation byte or other lead gives '?' and uses one byte.
size_t KeyDecoder::DecodeUtf8(std::string_view buf, bool final, std::vector<KeyEvent>& out) {
  const auto b0 = static_cast<unsigned char>(buf[0]);
  size_t len = 0;
  if ((b0 & 0xE0) == 0xC0)
    len = 2;
  else if ((b0 & 0xF0) == 0xE0)
    len = 3;
  else if ((b0 & 0xF8) == 0xF0)
    len = 4;
  if (len == 0) {
    out.push_back(KeyEvent::Char('?'));
    return 1;
  }
  size_t have = 1;
  while (have < len && have < buf.size() && (static_cast<unsigned char>(buf[have]) & 0xC0) == 0x80) ++have;
  // A character cut off by the end of buf waits unless final. One broken by a non-continuation
  // byte gives '?' and uses only the bytes read, so that byte is decoded afresh.
  if (have < len && have == buf.size() && !final) return 0;  // the rest is on its way
  if (have < len) {
    out.push_back(KeyEvent::Char('?'));
    return have;
  }
  const std::string cp1252 = Utf8ToCp1252(buf.substr(0, len));
  // A character with no single Windows-1252 byte becomes '?'. Example: "\xC3\xA9" (é) has length 2
  // and maps to one byte.
  out.push_back(KeyEvent::Char(cp1252.size() == 1 ? static_cast<uint8_t>(cp1252[0]) : '?'));
  return len;
}

size_t KeyDecoder::DecodeEscape(std::string_view buf, bool final, std::vector<KeyEvent>& out) {
  auto loneEsc = [&]() -> size_t {
    out.push_back(KeyEvent::Char(key::Esc));
    return 1;
  };
  // An ESC alone waits for its next byte; only Flush turns it into the Esc key.
  if (buf.size() < 2) return final ? loneEsc() : 0;
  const char c = buf[1];
  if (c == '[' || c == 'O') {
    size_t j = 2;
    if (c == '[' && j < buf.size() && buf[j] == '[') {  // Linux console: ESC [ [ A .. E = F1 .. F5
      // An unfinished "ESC [ [" on Flush becomes Esc, leaving the brackets to be decoded as keys;
      // a final outside A to E is consumed with no event.
      if (j + 1 >= buf.size()) return final ? loneEsc() : 0;
      const char f = buf[j + 1];
      if (f >= 'A' && f <= 'E') EmitExt(out, TildeKey(11 + (f - 'A')), 0);
      return j + 2;
    }
    if (c == '[' && j < buf.size() && buf[j] == 'M') {  // X10 mouse: ESC [ M b x y
      // X10 reports are always six bytes: ESC [ M and then the button, column and row, each offset
      // by 32. Only the button byte is used.
      if (buf.size() < 6) return final ? loneEsc() : 0;
      EmitMouse(out, static_cast<unsigned char>(buf[3]) - 32);
      return 6;
    }
    // Bytes from 0x20 to 0x3F extend the sequence, and a byte from 0x40 to 0x7E ends it. Example:
    // "ESC [ 1 ; 5 A" stops at 'A' with params "1;5" and uses 6 bytes.
    while (j < buf.size() && j < kMaxSequence) {
      const auto ch = static_cast<unsigned char>(buf[j]);
      if (ch >= 0x20 && ch <= 0x3F) {
        ++j;
        continue;
      }
      if (ch >= 0x40 && ch <= 0x7E) {
        const std::string_view params = buf.substr(2, j - 2);
        if (c == '[')
          EmitCsi(out, params, static_cast<char>(ch));
        else
          EmitSs3(out, params, static_cast<char>(ch));
        return j + 1;
      }
      return loneEsc();  // not a sequence: Esc, then the bytes as keys
    }
    // Reaching the limit drops only the ESC, and the bytes after it are then decoded as ordinary
    // keys.
    if (j >= kMaxSequence) return loneEsc();
    if (!final) return 0;
    // Cut short by the end of input. In a terminal "ESC O" alone is Alt+O.
    if (options_.terminal && j == 2 && c == 'O') {
      out.push_back(AltLetter('O'));
      return 2;
    }
    return loneEsc();
  }
  // ESC followed by a letter or digit is one Alt key using both bytes. Any other second byte
  // leaves ESC as Esc and that byte as its own key.
  if (options_.terminal && IsLetter(c)) {
    out.push_back(AltLetter(c));
    return 2;
  }
  if (options_.terminal && IsDigit(c)) {
    out.push_back(AltDigit(c));
    return 2;
  }
  return loneEsc();
}

}  // namespace zentril
