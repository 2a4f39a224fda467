// Where the console's key events come from. A back end hands the console a
// KeyEventSource; the console takes its events in order, moving key downs
// into the key queue.
//
// KeyInput is the source for back ends that read bytes from a descriptor
// (stdin of a terminal or a pipe). Bytes are read only when the events
// already decoded have been taken, so a long piped input waits in the pipe
// instead of overflowing the console's key queue. An escape sequence cut
// at the end of what is available waits a short time for its rest; after
// that (or at the end of input) it is decoded as it stands.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/keydecoder.h"
#include "platform/keyevent.h"

namespace zentril {

class KeyEventSource {
 public:
  virtual ~KeyEventSource() = default;

  // Delivered events not yet taken by the console, oldest first.
  std::deque<KeyEvent>& Pending() { return pending_; }
  // True when no event will come any more and none is left.
  virtual bool Ended() const = 0;
  // Milliseconds until ResolveDue has something to deliver; -1: nothing.
  virtual int MsUntilDue() const { return -1; }
  // Delivers what was held back waiting for more input, once its time is up.
  virtual void ResolveDue() {}
  // Asks the event loop for more input only while more is wanted (nothing
  // delivered is waiting).
  virtual void UpdateWatch() {}

 protected:
  std::deque<KeyEvent> pending_;
};

class KeyInput final : public KeyEventSource {
 public:
  KeyInput(int fd, KeyDecoderOptions options);
  ~KeyInput() override;
  KeyInput(const KeyInput&) = delete;
  KeyInput& operator=(const KeyInput&) = delete;

  // True when the end of input was seen and nothing decoded is left.
  bool Ended() const override { return eof_ && pending_.empty() && !decoder_.HasPartial(); }
  // Milliseconds until an unfinished sequence must be decoded as it stands.
  int MsUntilDue() const override;
  // Decodes an unfinished sequence whose time is up.
  void ResolveDue() override;
  void UpdateWatch() override;
  // Reads once (the descriptor is ready) and decodes.
  void ReadOnce();

 private:
  int fd_;
  int watch_ = -1;
  bool eof_ = false;
  KeyDecoder decoder_;
  int64_t partialSinceMs_ = 0;  // MonotonicMs when the unfinished sequence began
};

}  // namespace zentril
