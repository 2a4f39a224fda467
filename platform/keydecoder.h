// Turns the bytes a terminal (or a pipe) sends into the console's key
// events: UTF-8 text to Windows-1252 characters, xterm escape sequences to
// extended keys (codes from platform/keycodes.h), SGR-1006 and X10 mouse
// reports to the keys clicks stand for, focus reports to focus events.
// Bytes only ever say that a key went down, so every key event is a down.
// One decoder serves both back ends; the terminal one adds Alt+letter
// (ESC letter) and the Backspace conventions of terminals.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/keyevent.h"

namespace zentril {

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
  void Feed(std::string_view bytes, std::vector<KeyEvent>& out);
  // True while an unfinished sequence waits.
  bool HasPartial() const { return !pending_.empty(); }
  // No more bytes are coming soon (a time-out or the end of input): what
  // waits is decoded as it stands; a lone ESC is the Esc key.
  void Flush(std::vector<KeyEvent>& out);

 private:
  // Decodes one item at the start of `buf`; returns the bytes it used, or
  // 0 when the item is unfinished and `final` is false.
  size_t DecodeOne(std::string_view buf, bool final, std::vector<KeyEvent>& out);
  size_t DecodeEscape(std::string_view buf, bool final, std::vector<KeyEvent>& out);
  size_t DecodeUtf8(std::string_view buf, bool final, std::vector<KeyEvent>& out);
  void Decode(bool final, std::vector<KeyEvent>& out);

  KeyDecoderOptions options_;
  std::string pending_;
  bool afterCr_ = false;
};

}  // namespace zentril
