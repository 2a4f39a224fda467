// A descriptor on a TCP connection (CONECTA, SERVE, ACEITA), plain or TLS,
// or on a listening socket (SERVE ... &), which reads nothing and has input
// when a connection waits to be accepted.
//
// Reads wait through the socket layer's waiter, so keys stay live: Esc
// gives a read up (status 1), Ctrl+F12 interrupts the script. A line read
// waits at most [NAVORE] TIMEOUT_LEITURA seconds (30) in all, however the
// bytes trickle in. The JSON reader reads bytes until the peer closes, a
// line end followed by a pause of the network time-out, 16 MB, or the
// read time-out, whichever comes first.
#pragma once

#include <memory>

#include "commands/descriptor.h"
#include "services/net.h"
#include "services/netreader.h"

namespace zentril {

class SocketDescriptor final : public Descriptor {
 public:
  static constexpr size_t kMaxJson = 16u << 20;

  explicit SocketDescriptor(std::unique_ptr<NetSocket> socket);

  NetSocket* Socket() { return socket_.get(); }
  bool Listening() const { return socket_ && socket_->IsListening(); }

  DescKind Kind() const override { return DescKind::Socket; }
  std::optional<uint8_t> ReadByte() override;
  int32_t ReadLine(std::string& line) override;
  int32_t ReadChar(std::string& text) override;
  int32_t Write(std::string_view text, bool lineEnd) override;
  bool HasInput() override;
  bool AtEnd() override { return ended_; }
  bool Close() override;

 private:
  // Status word of a read; notes the end of the input and reports an
  // unexpected TLS failure.
  int32_t Status(NetReader::Result r);
  void EndJsonRead();

  std::unique_ptr<NetSocket> socket_;
  std::unique_ptr<NetReader> reader_;  // none for a listening socket
  bool ended_ = false;
  // The JSON read in progress: when it began, bytes given, last byte.
  int64_t jsonStart_ = -1;
  size_t jsonBytes_ = 0;
  uint8_t jsonLast_ = 0;
};

}  // namespace zentril
