// The console's key queue: 64 bytes, an extended key taking two (0, code).
// Each byte carries the modifier keys held when it was queued, so that the
// line editor can tell Shift+Right from Right.
#pragma once

#include <cstdint>
#include <utility>

namespace zentril {

class KeyQueue {
 public:
  static constexpr int kCapacity = 64;

  bool Empty() const { return count_ == 0; }
  // Whether a key fits: one byte needs a free entry, an extended key two.
  bool HasRoom(bool extended) const { return count_ <= kCapacity - (extended ? 2 : 1); }
  // One byte: needs a free entry.
  bool Push(uint8_t b, uint8_t mods = 0);
  // An extended key (0, code): queued whole or not at all, and only while
  // at most 62 bytes are queued.
  bool PushExtended(uint8_t code, uint8_t mods = 0);
  uint8_t Pop(uint8_t* mods = nullptr);
  std::pair<uint8_t, uint8_t> Peek() const;
  // Takes the extended key (0, code) off the queue wherever it stands,
  // keeping the keys around it in order.
  bool TakeExtended(uint8_t code);
  // Takes the first plain key `key` off the queue wherever it stands (the
  // second byte of an extended key is never taken for one).
  bool Take(uint8_t key);
  void Clear() { count_ = 0; }

 private:
  uint8_t bytes_[kCapacity] = {};
  uint8_t mods_[kCapacity] = {};
  int count_ = 0;
};

}  // namespace zentril
