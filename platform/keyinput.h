// Keys read from a descriptor (stdin): bytes are read only when the
// decoded keys already read have been taken, so a long piped input waits
// in the pipe instead of overflowing the console's key queue. An escape
// sequence cut at the end of what is available waits a short time for its
// rest; after that (or at the end of input) it is decoded as it stands.
#pragma once

#include <chrono>
#include <deque>
#include <memory>

#include "platform/keydecoder.h"

namespace zentril {

class KeyInput {
 public:
  KeyInput(int fd, KeyDecoderOptions options);
  ~KeyInput();
  KeyInput(const KeyInput&) = delete;
  KeyInput& operator=(const KeyInput&) = delete;

  // Decoded input not yet taken by the console.
  std::deque<InputEvent>& Pending() { return pending_; }
  // True when the end of input was seen and nothing decoded is left.
  bool Ended() const { return eof_ && pending_.empty() && !decoder_.HasPartial(); }
  // Milliseconds until an unfinished sequence must be decoded as it stands;
  // -1 when none waits.
  int MsUntilPartialDue() const;
  // Decodes an unfinished sequence whose time is up.
  void ResolveDuePartial();
  // Watches the descriptor in the event loop only while more input is
  // wanted (nothing decoded is waiting).
  void UpdateWatch();
  // Reads once (the descriptor is ready) and decodes.
  void ReadOnce();

 private:
  int fd_;
  int watch_ = -1;
  bool eof_ = false;
  KeyDecoder decoder_;
  std::deque<InputEvent> pending_;
  std::chrono::steady_clock::time_point partialSince_{};
};

}  // namespace zentril
