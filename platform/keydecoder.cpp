#include "platform/keydecoder.h"

#include <array>

#include "platform/text.h"

namespace zentril {
namespace {

// Extended key codes: plain, and with Ctrl held.
struct ExtKey {
  uint8_t plain;
  uint8_t ctrl;
};
constexpr ExtKey kF1{59, 94}, kF2{60, 95}, kF3{61, 96}, kF4{62, 97}, kF5{63, 98}, kF6{64, 99},
    kF7{65, 100}, kF8{66, 101}, kF9{67, 102}, kF10{68, 103}, kF11{69, 104}, kF12{70, 105},
    kInsert{82, 255}, kDelete{83, 83}, kHome{71, 119}, kEnd{79, 117}, kPageUp{73, 132},
    kPageDown{81, 118}, kUp{72, 113}, kDown{80, 114}, kLeft{75, 115}, kRight{77, 116};
constexpr uint8_t kShiftInsert = 254;

// IBM PC scan codes of the letters, for Alt+letter.
constexpr std::array<uint8_t, 26> kLetterScan = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

constexpr size_t kMaxSequence = 64;

InputEvent Key1(uint8_t b, uint8_t mods = 0) {
  InputEvent e;
  e.bytes[0] = b;
  e.size = 1;
  e.modifiers = mods;
  return e;
}

InputEvent Key2(uint8_t code, uint8_t mods = 0) {
  InputEvent e;
  e.bytes[1] = code;
  e.size = 2;
  e.modifiers = mods;
  return e;
}

void EmitExt(std::vector<InputEvent>& out, const ExtKey& k, uint8_t mods) {
  uint8_t code = k.plain;
  if (mods & kModCtrl)
    code = k.ctrl;
  else if (k.plain == kInsert.plain && (mods & kModShift))
    code = kShiftInsert;
  out.push_back(Key2(code, mods));
}

bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

InputEvent AltLetter(int c) {
  const int idx = (c | 0x20) - 'a';
  return Key2(kLetterScan[static_cast<size_t>(idx)], kModAlt);
}

InputEvent AltDigit(int c) { return Key2(c == '0' ? 129 : static_cast<uint8_t>(120 + c - '1'), kModAlt); }

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
uint8_t ModsFromParam(int m) {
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
void EmitCodeKey(std::vector<InputEvent>& out, int code, uint8_t mods) {
  if (code == 13) return out.push_back(Key1((mods & kModCtrl) ? 10 : 13, mods));
  if (code == 127 || code == 8) return out.push_back(Key1((mods & kModCtrl) ? 127 : 8, mods));
  if (code == 9 || code == 27) return out.push_back(Key1(static_cast<uint8_t>(code), mods));
  if ((mods & kModAlt) && IsLetter(code)) return out.push_back(AltLetter(code));
  if ((mods & kModAlt) && IsDigit(code)) return out.push_back(AltDigit(code));
  if ((mods & kModCtrl) && IsLetter(code)) return out.push_back(Key1(static_cast<uint8_t>(code & 0x1F), mods));
  const int b = code < 0 ? -1 : UnicodeToCp1252(static_cast<char32_t>(code));
  if (b >= 32) out.push_back(Key1(static_cast<uint8_t>(b), mods));
}

void EmitMouse(std::vector<InputEvent>& out, int b) {
  if (b & 32) return;  // motion
  InputEvent e;
  if (b & 64) {
    const int wheel = b & 3;
    if (wheel == 0)
      e = Key2(kUp.plain);
    else if (wheel == 1)
      e = Key2(kDown.plain);
    else
      return;
  } else {
    switch (b & 3) {
      case 0: e = Key1(13); break;
      case 1: e = Key2(kF9.plain); break;
      case 2: e = Key1(27); break;
      default: return;  // release (X10)
    }
  }
  e.mouse = true;
  out.push_back(e);
}

struct Params {
  int values[8] = {0};
  bool given[8] = {false};
  int count = 0;
  int Get(int i, int def) const { return i < count && given[i] ? values[i] : def; }
};

// Parses "1;5" style parameters; false when other bytes are in them.
bool ParseParams(std::string_view text, Params& p) {
  p = Params{};
  if (text.empty()) return true;
  p.count = 1;
  for (char c : text) {
    if (c == ';' || c == ':') {
      if (p.count == 8) return false;
      ++p.count;
    } else if (IsDigit(c)) {
      int& v = p.values[p.count - 1];
      if (v < 100000) v = v * 10 + (c - '0');
      p.given[p.count - 1] = true;
    } else {
      return false;
    }
  }
  return true;
}

const ExtKey* TildeKey(int n) {
  switch (n) {
    case 1: case 7: return &kHome;
    case 2: return &kInsert;
    case 3: return &kDelete;
    case 4: case 8: return &kEnd;
    case 5: return &kPageUp;
    case 6: return &kPageDown;
    case 11: return &kF1;
    case 12: return &kF2;
    case 13: return &kF3;
    case 14: return &kF4;
    case 15: return &kF5;
    case 17: return &kF6;
    case 18: return &kF7;
    case 19: return &kF8;
    case 20: return &kF9;
    case 21: return &kF10;
    case 23: return &kF11;
    case 24: return &kF12;
    default: return nullptr;
  }
}

const ExtKey* LetterKey(char c) {
  switch (c) {
    case 'A': return &kUp;
    case 'B': return &kDown;
    case 'C': return &kRight;
    case 'D': return &kLeft;
    case 'H': return &kHome;
    case 'F': return &kEnd;
    case 'P': return &kF1;
    case 'Q': return &kF2;
    case 'R': return &kF3;
    case 'S': return &kF4;
    default: return nullptr;
  }
}

// rxvt's lower-case arrows: "ESC O a" is Ctrl+Up, "ESC [ a" Shift+Up.
const ExtKey* RxvtArrow(char c) {
  switch (c) {
    case 'a': return &kUp;
    case 'b': return &kDown;
    case 'c': return &kRight;
    case 'd': return &kLeft;
    default: return nullptr;
  }
}

// A complete CSI sequence: `params` between "ESC [" and the final byte.
void EmitCsi(std::vector<InputEvent>& out, std::string_view params, char final) {
  if (!params.empty() && params.front() == '<') {  // SGR-1006 mouse
    Params p;
    if ((final == 'M') && ParseParams(params.substr(1), p)) EmitMouse(out, p.Get(0, 0));
    return;
  }
  if (params.empty() && final == 'I') return out.push_back(InputEvent{InputEvent::Kind::FocusIn});
  if (params.empty() && final == 'O') return out.push_back(InputEvent{InputEvent::Kind::FocusOut});
  if (params.empty() && final == 'Z') return out.push_back(Key1(9, kModShift));
  Params p;
  if (!ParseParams(params, p)) return;
  if (final == '~' || final == '^' || final == '$' || final == '@') {
    const int n = p.Get(0, 0);
    if (n == 27 && final == '~') return EmitCodeKey(out, p.Get(2, -1), ModsFromParam(p.Get(1, 1)));
    const ExtKey* k = TildeKey(n);
    if (!k) return;
    uint8_t mods = ModsFromParam(p.Get(1, 1));
    if (final == '^') mods |= kModCtrl;
    if (final == '$') mods |= kModShift;
    if (final == '@') mods |= kModCtrl | kModShift;
    return EmitExt(out, *k, mods);
  }
  if (final == 'u') return EmitCodeKey(out, p.Get(0, -1), ModsFromParam(p.Get(1, 1)));
  if (const ExtKey* k = LetterKey(final)) return EmitExt(out, *k, ModsFromParam(p.Get(1, 1)));
  if (const ExtKey* k = RxvtArrow(final); k && params.empty()) return EmitExt(out, *k, kModShift);
}

void EmitSs3(std::vector<InputEvent>& out, std::string_view params, char final) {
  Params p;
  if (!ParseParams(params, p)) return;
  const uint8_t mods = ModsFromParam(p.Get(p.count > 0 ? p.count - 1 : 0, 1));
  if (const ExtKey* k = LetterKey(final)) return EmitExt(out, *k, mods);
  if (const ExtKey* k = RxvtArrow(final)) return EmitExt(out, *k, kModCtrl);
  if (final == 'M') return out.push_back(Key1(13, mods));
  // Application keypad: ESC O j .. y are * + , - . / 0 .. 9; ESC O X is =.
  if (final >= 'j' && final <= 'y') return out.push_back(Key1(static_cast<uint8_t>(final - 'j' + '*'), mods));
  if (final == 'X') return out.push_back(Key1('=', mods));
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::vector<InputEvent>& out) {
  pending_.append(bytes);
  Decode(false, out);
}

void KeyDecoder::Flush(std::vector<InputEvent>& out) { Decode(true, out); }

void KeyDecoder::Decode(bool final, std::vector<InputEvent>& out) {
  size_t pos = 0;
  while (pos < pending_.size()) {
    const size_t used = DecodeOne(std::string_view(pending_).substr(pos), final, out);
    if (used == 0) break;
    pos += used;
  }
  pending_.erase(0, pos);
}

size_t KeyDecoder::DecodeOne(std::string_view buf, bool final, std::vector<InputEvent>& out) {
  const auto b = static_cast<unsigned char>(buf[0]);
  const bool wasCr = afterCr_;
  afterCr_ = false;
  if (b == 0x1B) return DecodeEscape(buf, final, out);
  if (b >= 0x80) return DecodeUtf8(buf, final, out);
  if (options_.terminal) {
    switch (b) {
      case 0: return 1;  // Ctrl+Space: no key
      case 127: out.push_back(Key1(8)); return 1;
      case 8: out.push_back(Key1(127, kModCtrl)); return 1;
      default: out.push_back(Key1(b)); return 1;
    }
  }
  switch (b) {
    case '\r':
      afterCr_ = true;
      out.push_back(Key1(13));
      return 1;
    case '\n':
      if (!wasCr) out.push_back(Key1(13));
      return 1;
    case 0:
      if (buf.size() < 2) {
        if (!final) {
          afterCr_ = wasCr;
          return 0;
        }
        return 1;
      }
      out.push_back(Key2(static_cast<uint8_t>(buf[1])));
      return 2;
    default:
      out.push_back(Key1(b));
      return 1;
  }
}

size_t KeyDecoder::DecodeUtf8(std::string_view buf, bool final, std::vector<InputEvent>& out) {
  const auto b0 = static_cast<unsigned char>(buf[0]);
  size_t len = 0;
  if ((b0 & 0xE0) == 0xC0)
    len = 2;
  else if ((b0 & 0xF0) == 0xE0)
    len = 3;
  else if ((b0 & 0xF8) == 0xF0)
    len = 4;
  if (len == 0) {
    out.push_back(Key1('?'));
    return 1;
  }
  size_t have = 1;
  while (have < len && have < buf.size() && (static_cast<unsigned char>(buf[have]) & 0xC0) == 0x80) ++have;
  if (have < len && have == buf.size() && !final) return 0;  // the rest is on its way
  if (have < len) {
    out.push_back(Key1('?'));
    return have;
  }
  const std::string cp1252 = Utf8ToCp1252(buf.substr(0, len));
  out.push_back(Key1(cp1252.size() == 1 ? static_cast<uint8_t>(cp1252[0]) : '?'));
  return len;
}

size_t KeyDecoder::DecodeEscape(std::string_view buf, bool final, std::vector<InputEvent>& out) {
  auto loneEsc = [&]() -> size_t {
    out.push_back(Key1(27));
    return 1;
  };
  if (buf.size() < 2) return final ? loneEsc() : 0;
  const char c = buf[1];
  if (c == '[' || c == 'O') {
    size_t j = 2;
    if (c == '[' && j < buf.size() && buf[j] == '[') {  // Linux console: ESC [ [ A .. E = F1 .. F5
      if (j + 1 >= buf.size()) return final ? loneEsc() : 0;
      const char f = buf[j + 1];
      if (f >= 'A' && f <= 'E') EmitExt(out, *TildeKey(11 + (f - 'A')), 0);
      return j + 2;
    }
    if (c == '[' && j < buf.size() && buf[j] == 'M') {  // X10 mouse: ESC [ M b x y
      if (buf.size() < 6) return final ? loneEsc() : 0;
      EmitMouse(out, static_cast<unsigned char>(buf[3]) - 32);
      return 6;
    }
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
    if (j >= kMaxSequence) return loneEsc();
    if (!final) return 0;
    // Cut short by the end of input. In a terminal "ESC O" alone is Alt+O.
    if (options_.terminal && j == 2 && c == 'O') {
      out.push_back(AltLetter('O'));
      return 2;
    }
    return loneEsc();
  }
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
