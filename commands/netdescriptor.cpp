/*
 * Wraps a NetSocket as a script descriptor. A connected socket gets a NetReader that every read
 * goes through; a listening socket gets none and only reports whether a connection waits. ended_
 * is set when there is no reader, when a read sees Closed or Failed, and on Close; from then on
 * each read and write returns status 1 at once. ReadByte carries a JSON read across calls by
 * keeping its start time, byte count and last byte, and any line or character read resets that
 * state.
 */
#include "commands/netdescriptor.h"

#include "console/echo.h"
#include "platform/clock.h"

namespace zentril {

SocketDescriptor::SocketDescriptor(std::unique_ptr<NetSocket> socket) : socket_(std::move(socket)) {
  if (socket_ && !socket_->IsListening()) reader_ = std::make_unique<NetReader>(*socket_);
  // A null or listening socket has no reader, so it counts as ended from the start.
  ended_ = !reader_;
}

int32_t SocketDescriptor::Status(NetReader::Result r) {
  if (r == NetReader::Result::Ok) return 0;
  // A time-out returns 1 but leaves ended_ false, so a later read may still succeed.
  if (r == NetReader::Result::Closed || r == NetReader::Result::Failed) ended_ = true;
  if (r == NetReader::Result::Failed && reader_->SslError() != 0)
    EchoWriteLn("Erro SSL: " + std::to_string(reader_->SslError()));
  return 1;
}

void SocketDescriptor::EndJsonRead() {
  jsonStart_ = -1;
  jsonBytes_ = 0;
  jsonLast_ = 0;
}

std::optional<uint8_t> SocketDescriptor::ReadByte() {
  if (!reader_ || ended_) {
    EndJsonRead();
    return std::nullopt;
  }
  const int64_t now = MonotonicMs();
  if (jsonStart_ < 0) jsonStart_ = now;
  // The time-out covers the whole JSON read, not each byte: with a 30000 ms time-out begun at
  // 1000, a byte asked for at 25000 may wait only 6000 ms.
  const int64_t left = jsonStart_ + NetReadTimeoutMs() - now;
  // After a line end, a pause ends the document: a peer that keeps the
  // connection open still gets its answer.
  const bool pauseEnds = jsonLast_ == '\n' && !reader_->Ready(NetPollMicros() / 1000);
  if (pauseEnds || left <= 0 || jsonBytes_ >= kMaxJson) {
    EndJsonRead();
    return std::nullopt;
  }
  uint8_t b = 0;
  if (Status(reader_->ReadByte(b, static_cast<int>(left))) != 0) {
    EndJsonRead();
    return std::nullopt;
  }
  ++jsonBytes_;
  jsonLast_ = b;
  return b;
}

int32_t SocketDescriptor::ReadLine(std::string& line) {
  // A line read ends any JSON read in progress, so the next ReadByte starts a fresh clock and
  // count.
  EndJsonRead();
  line.clear();
  if (!reader_ || ended_) return 1;
  return Status(reader_->ReadLine(line, NetReadTimeoutMs()));
}

int32_t SocketDescriptor::ReadChar(std::string& text) {
  EndJsonRead();
  text.clear();
  if (!reader_ || ended_) return 1;
  uint8_t b = 0;
  const int32_t status = Status(reader_->ReadByte(b, NetReadTimeoutMs()));
  if (status == 0) text = KeyModeText(b);
  return status;
}

int32_t SocketDescriptor::Write(std::string_view text, bool lineEnd) {
  if (!reader_ || ended_) return 1;  // the peer has gone: nothing would arrive
  std::string bytes(text);
  if (lineEnd) bytes += "\r\n";
  return socket_->SendAll(bytes) ? 0 : 1;
}

bool SocketDescriptor::HasInput() {
  if (!socket_) return false;
  const int waitMs = NetPollMicros() / 1000;
  if (reader_) return !ended_ && reader_->Ready(waitMs);
  return socket_->Readable(waitMs);  // a connection waits to be accepted
}

bool SocketDescriptor::Close() {
  reader_.reset();
  socket_.reset();
  ended_ = true;
  return true;
}

}  // namespace zentril
