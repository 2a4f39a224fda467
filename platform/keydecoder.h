// Turns the bytes a terminal (or a pipe) sends into the console's key
// bytes: UTF-8 text to Windows-1252, xterm escape sequences to extended
// keys (0 followed by a code), SGR-1006 and X10 mouse reports to the keys
// clicks stand for. One decoder serves both back ends; the terminal one
// adds Alt+letter (ESC letter) and the Backspace conventions of terminals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zentril {

enum KeyModifier : uint8_t { kModShift = 1, kModAlt = 2, kModCtrl = 4 };

struct InputEvent {
  enum class Kind : uint8_t { Key, FocusIn, FocusOut };
  Kind kind = Kind::Key;
  uint8_t bytes[2] = {0, 0};
  uint8_t size = 0;  // 1, or 2 for an extended key (0 then its code)
  uint8_t modifiers = 0;
  bool mouse = false;
};

struct KeyDecoderOptions {
  // Terminal conventions: ESC + letter or digit is Alt with it; 127 is
  // Backspace (8) and ^H is Ctrl+Backspace (127); CR is Enter and LF
  // Ctrl+Enter. Without them (the plain back end) "\n", "\r" and "\r\n"
  // are Enter, other bytes are keys as they are, and a NUL byte joins the
  // next byte into an extended key.
  bool terminal = false;
};

class KeyDecoder {
 public:
  explicit KeyDecoder(KeyDecoderOptions options) : options_(options) {}

  // Decodes what it can; an unfinished sequence waits for more bytes.
  void Feed(std::string_view bytes, std::vector<InputEvent>& out);
  // True while an unfinished sequence waits.
  bool HasPartial() const { return !pending_.empty(); }
  // No more bytes are coming soon (a time-out or the end of input): what
  // waits is decoded as it stands; a lone ESC is the Esc key.
  void Flush(std::vector<InputEvent>& out);

 private:
  // Decodes one item at the start of `buf`; returns the bytes it used, or
  // 0 when the item is unfinished and `final` is false.
  size_t DecodeOne(std::string_view buf, bool final, std::vector<InputEvent>& out);
  size_t DecodeEscape(std::string_view buf, bool final, std::vector<InputEvent>& out);
  size_t DecodeUtf8(std::string_view buf, bool final, std::vector<InputEvent>& out);
  void Decode(bool final, std::vector<InputEvent>& out);

  KeyDecoderOptions options_;
  std::string pending_;
  bool afterCr_ = false;
};

}  // namespace zentril
