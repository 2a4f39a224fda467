/*
 * Reads a descriptor under the event loop and decodes it with KeyDecoder. A watch calls ReadOnce
 * when the descriptor is readable, and decoded events go to pending_. UpdateWatch turns the watch
 * off while events wait or after end of input. partialSinceMs_ times an unfinished sequence, which
 * ResolveDue flushes after kEscapeWaitMs.
 */
#include "platform/keyinput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/clock.h"
#include "platform/eventloop.h"

namespace zentril {
namespace {
// How long the rest of an escape sequence may take to arrive.
constexpr int64_t kEscapeWaitMs = 40;
}

KeyInput::KeyInput(int fd, KeyDecoderOptions options) : fd_(fd), decoder_(options) {
  // A negative descriptor counts as input already ended, with no watch.
  if (fd_ < 0) {
    eof_ = true;
    return;
  }
  watch_ = WatchFd(fd_, POLLIN, [this](short revents) {
    if (revents & POLLNVAL) {
      eof_ = true;
      EnableWatch(watch_, false);
      return;
    }
    ReadOnce();
  });
}

KeyInput::~KeyInput() {
  if (watch_ >= 0) UnwatchFd(watch_);
}

void KeyInput::ReadOnce() {
  if (eof_) return;
  char buf[4096];
  const ssize_t n = ::read(fd_, buf, sizeof buf);
  std::vector<KeyEvent> out;
  if (n > 0) {
    decoder_.Feed(std::string_view(buf, static_cast<size_t>(n)), out);
    // The wait restarts on each read that leaves a partial sequence.
    if (decoder_.HasPartial()) partialSinceMs_ = MonotonicMs();
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    eof_ = true;  // end of input, or a terminal that went away (EIO)
    decoder_.Flush(out);
  }
  pending_.insert(pending_.end(), out.begin(), out.end());
  UpdateWatch();
}

int KeyInput::MsUntilDue() const {
  if (!decoder_.HasPartial()) return -1;
  const int64_t left = kEscapeWaitMs - (MonotonicMs() - partialSinceMs_);
  // The extra 1 ms makes sleeping the returned time pass the deadline.
  return left < 0 ? 0 : static_cast<int>(left) + 1;
}

void KeyInput::ResolveDue() {
  if (!decoder_.HasPartial() || MsUntilDue() > 0) return;
  std::vector<KeyEvent> out;
  decoder_.Flush(out);
  pending_.insert(pending_.end(), out.begin(), out.end());
  UpdateWatch();
}

void KeyInput::UpdateWatch() {
  if (watch_ >= 0) EnableWatch(watch_, !eof_ && pending_.empty());
}

}  // namespace zentril
