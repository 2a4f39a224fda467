// The buffered reader of one connected socket: bytes and lines for LE, the
// JSON reader and OBSERVA. Input comes in blocks of up to 4096 bytes; a
// line ends at LF, one CR before it dropped, so CR LF and LF alone read
// the same.
//
// Every read is bounded: a line read gives up when its time runs out,
// whatever trickles in meanwhile, and keeps what it gathered for the next
// read, so nothing is lost; a line longer than kMaxLine comes out in
// pieces of kMaxLine bytes, so a peer that never sends a line end cannot
// make the program hold more than that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "services/net.h"

namespace zentril {

class NetReader {
 public:
  static constexpr size_t kBlock = 4096;
  static constexpr size_t kMaxLine = 1 << 20;

  enum class Result : uint8_t { Ok, TimedOut, Cancelled, Closed, Failed };

  explicit NetReader(NetSocket& socket) : socket_(socket) {}

  // The next byte, waiting at most timeoutMs for it (-1: no limit).
  Result ReadByte(uint8_t& byte, int timeoutMs);
  // One line without its end, all of it within timeoutMs (-1: no limit).
  // A peer that closes after a last line without its end gives that line,
  // then Closed.
  Result ReadLine(std::string& line, int timeoutMs);
  // Whether input waits: bytes held here or by TLS, or the socket turns
  // readable within waitMs.
  bool Ready(int waitMs);
  // The library's code of the last unexpected TLS failure, else 0.
  int SslError() const { return sslError_; }

 private:
  // Fills the buffer when it is empty, waiting until the deadline.
  Result Fill(int64_t deadline);

  NetSocket& socket_;
  char buffer_[kBlock] = {};
  size_t at_ = 0;
  size_t count_ = 0;
  std::string partial_;  // a line begun by a read that ran out of time
  int sslError_ = 0;
};

}  // namespace zentril
