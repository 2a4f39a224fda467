/*
 * Serves bytes and lines from one socket through a single block buffer. Fill refills buffer_ only
 * once at_ has reached count_, retrying Recv and waiting for readability until an absolute
 * deadline. ReadLine gathers text into partial_, which survives a timeout. ReadByte drains
 * partial_ before the buffer, so the bytes of an unfinished line are not skipped. Ready answers
 * from the same held state before asking the socket.
 */
#include "services/netreader.h"

#include <poll.h>

#include <algorithm>
#include <cstring>

#include "platform/clock.h"

namespace zentril {

// Returns Ok at once while unread bytes remain. Otherwise each pass tries one Recv and, on
// WouldBlock, waits for POLLIN with what is left of the deadline; a deadline of -1 waits without
// limit. Example: a deadline of 5000 at time 4800 waits 200 ms, and at 5000 or later the answer is
// TimedOut with no wait.
NetReader::Result NetReader::Fill(int64_t deadline) {
  while (at_ >= count_) {
    const NetIo io = socket_.Recv(buffer_, sizeof buffer_);
    switch (io.kind) {
      case NetIo::Data:
        at_ = 0;
        count_ = io.count;
        return Result::Ok;
      case NetIo::Closed:
        return Result::Closed;
      case NetIo::Failed:
        sslError_ = io.sslError;
        return Result::Failed;
      case NetIo::WouldBlock:
        break;
    }
    int left = -1;
    if (deadline >= 0) {
      const int64_t rest = deadline - MonotonicMs();
      if (rest <= 0) return Result::TimedOut;
      left = static_cast<int>(rest);
    }
    switch (NetWaitFd(socket_.Fd(), POLLIN, left)) {
      case NetWait::Ready:
        break;
      case NetWait::TimedOut:
        return Result::TimedOut;
      case NetWait::Cancelled:
        return Result::Cancelled;
    }
  }
  return Result::Ok;
}

NetReader::Result NetReader::ReadByte(uint8_t& byte, int timeoutMs) {
  byte = 0;
  if (!partial_.empty()) {  // a line begun earlier comes first
    byte = static_cast<uint8_t>(partial_.front());
    partial_.erase(0, 1);
    return Result::Ok;
  }
  // The timeout becomes an absolute deadline so Fill can recompute the remaining wait after each
  // wake-up.
  const Result r = Fill(timeoutMs < 0 ? -1 : MonotonicMs() + timeoutMs);
  if (r != Result::Ok) return r;
  byte = static_cast<uint8_t>(buffer_[at_++]);
  return Result::Ok;
}

NetReader::Result NetReader::ReadLine(std::string& line, int timeoutMs) {
  line.clear();
  // One deadline covers the whole line, across every refill.
  const int64_t deadline = timeoutMs < 0 ? -1 : MonotonicMs() + timeoutMs;
  for (;;) {
    if (at_ < count_) {
      const char* start = buffer_ + at_;
      const size_t avail = count_ - at_;
      // The search is limited to the room left under kMaxLine. Example: with kMaxLine - 10 bytes
      // gathered and 100 available, only 10 bytes are searched; finding no LF, those 10 are taken,
      // the full piece is returned, and the other 90 stay buffered.
      const size_t room = kMaxLine - partial_.size();
      const void* lf = std::memchr(start, '\n', std::min(avail, room));
      if (lf) {
        const size_t n = static_cast<size_t>(static_cast<const char*>(lf) - start);
        partial_.append(start, n);
        at_ += n + 1;
        // The CR is dropped only after the pieces are joined, so a CR that ended an earlier chunk
        // of partial_ is still caught.
        if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
        line.swap(partial_);
        partial_.clear();
        return Result::Ok;
      }
      const size_t take = std::min(avail, room);
      partial_.append(start, take);
      at_ += take;
      if (partial_.size() >= kMaxLine) {
        line.swap(partial_);
        partial_.clear();
        return Result::Ok;
      }
    }
    const Result r = Fill(deadline);
    // At close, an unfinished last line is handed out as Ok; a timeout or failure instead leaves
    // it in partial_ for the next call.
    if (r == Result::Closed && !partial_.empty()) {
      line.swap(partial_);
      partial_.clear();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return Result::Ok;
    }
    if (r != Result::Ok) return r;
  }
}

bool NetReader::Ready(int waitMs) {
  if (at_ < count_ || !partial_.empty() || socket_.Pending()) return true;
  return socket_.Readable(waitMs);
}

}  // namespace zentril
