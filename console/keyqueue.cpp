/*
 * Stores keys as a flat byte array with a parallel array of modifiers, where an extended key takes
 * two adjacent entries, 0 and then its code. Pushes refuse rather than overflow, and every removal
 * shifts the rest down with memmove so the queue order is kept.
 */
#include "console/keyqueue.h"

#include <cstring>

namespace zentril {

bool KeyQueue::Push(uint8_t b, uint8_t mods) {
  if (!HasRoom(false)) return false;
  bytes_[count_] = b;
  mods_[count_] = mods;
  ++count_;
  return true;
}

bool KeyQueue::PushExtended(uint8_t code, uint8_t mods) {
  if (!HasRoom(true)) return false;
  // HasRoom(true) has already passed, so both Pushes succeed and the pair is never split.
  Push(0, mods);
  Push(code, mods);
  return true;
}

uint8_t KeyQueue::Pop(uint8_t* mods) {
  // An empty queue yields 0, the same byte as an extended key's prefix; ReadKey waits for a key
  // before it pops.
  if (count_ == 0) return 0;
  const uint8_t b = bytes_[0];
  if (mods) *mods = mods_[0];
  --count_;
  std::memmove(bytes_, bytes_ + 1, static_cast<size_t>(count_));
  std::memmove(mods_, mods_ + 1, static_cast<size_t>(count_));
  return b;
}

std::pair<uint8_t, uint8_t> KeyQueue::Peek() const {
  return {count_ > 0 ? bytes_[0] : uint8_t{0}, count_ > 1 ? bytes_[1] : uint8_t{0}};
}

bool KeyQueue::TakeExtended(uint8_t code) {
  int i = 0;
  while (i < count_) {
    if (bytes_[i] != 0) {
      ++i;
      continue;
    }
    if (i + 1 < count_ && bytes_[i + 1] == code) {
      const size_t rest = static_cast<size_t>(count_ - i - 2);
      std::memmove(bytes_ + i, bytes_ + i + 2, rest);
      std::memmove(mods_ + i, mods_ + i + 2, rest);
      count_ -= 2;
      return true;
    }
    i += 2;
  }
  return false;
}

bool KeyQueue::Take(uint8_t key) {
  // The step skips the code byte of an extended key, and key 0 is never matched. Example: with
  // bytes 0, 65, 65 and key 65, index 1 is skipped and index 2 is taken.
  for (int i = 0; i < count_; i += bytes_[i] == 0 ? 2 : 1) {
    if (bytes_[i] != key || key == 0) continue;
    const size_t rest = static_cast<size_t>(count_ - i - 1);
    std::memmove(bytes_ + i, bytes_ + i + 1, rest);
    std::memmove(mods_ + i, mods_ + i + 1, rest);
    --count_;
    return true;
  }
  return false;
}

}  // namespace zentril
