/*
 * Wraps a SerialPort as a descriptor, and gives the port the keyboard waiter so waits stay live.
 * partial_ holds the text of a line whose read timed out or was cancelled. The next ReadLine
 * continues from it, and ReadChar and HasInput use it before the port. ReadByte keeps its JSON
 * byte count and last byte between calls and clears them whenever it returns nothing. Each status
 * word comes from the port's TakeError after the operation.
 */
#include "commands/serialdescriptor.h"

#include "commands/keywait.h"
#include "platform/clock.h"

namespace zentril {

SerialDescriptor::SerialDescriptor(std::unique_ptr<SerialPort> port) : port_(std::move(port)) {
  if (port_) port_->SetWaiter(keyboardWait);
}

std::optional<uint8_t> SerialDescriptor::ReadByte() {
  // A JSON value ends where the device pauses after a line end.
  const bool pauseEnds = jsonLast_ == '\n' && !HasInput();
  uint8_t b = 0;
  if (!port_ || pauseEnds || jsonBytes_ >= kMaxJson ||
      port_->ReadByte(b, NetReadTimeoutMs()) != SerialPort::Read::Byte) {
    jsonBytes_ = 0;
    jsonLast_ = 0;
    return std::nullopt;
  }
  ++jsonBytes_;
  jsonLast_ = b;
  return b;
}

int32_t SerialDescriptor::ReadLine(std::string& line) {
  line.clear();
  if (!port_) return 1;
  // One deadline covers the whole line, however slowly the bytes arrive.
  const int64_t end = MonotonicMs() + NetReadTimeoutMs();
  std::string text = std::move(partial_);
  partial_.clear();
  for (;;) {
    // At kMaxLine bytes the text so far is given as a line, and the rest comes with the next read.
    if (text.size() >= kMaxLine) break;  // a line without an end comes in pieces
    const int64_t left = end - MonotonicMs();
    uint8_t b = 0;
    const SerialPort::Read r = left > 0 ? port_->ReadByte(b, static_cast<int>(left)) : SerialPort::Read::TimedOut;
    if (r == SerialPort::Read::TimedOut || r == SerialPort::Read::Cancelled) {
      // The cut text is kept so the next ReadLine goes on from it instead of losing it.
      partial_ = std::move(text);
      port_->TakeError();
      return 1;
    }
    if (r == SerialPort::Read::Failed) break;  // what came before the device went is given
    if (b == '\n') break;
    text += static_cast<char>(b);
  }
  // A CR LF line end loses its CR as well as its LF.
  if (!text.empty() && text.back() == '\r') text.pop_back();
  line = std::move(text);
  return port_->TakeError() ? 1 : 0;
}

int32_t SerialDescriptor::ReadChar(std::string& text) {
  text.clear();
  if (!port_) return 1;
  if (!partial_.empty()) {
    text = KeyModeText(static_cast<uint8_t>(partial_.front()));
    partial_.erase(0, 1);
    return 0;
  }
  uint8_t b = 0;
  // On a time-out text stays empty, and the status depends only on the error flag.
  if (port_->ReadByte(b, NetReadTimeoutMs()) == SerialPort::Read::Byte) text = KeyModeText(b);
  return port_->TakeError() ? 1 : 0;
}

int32_t SerialDescriptor::Write(std::string_view text, bool lineEnd) {
  if (!port_) return 1;
  std::string bytes(text);
  if (lineEnd) bytes += "\r\n";
  port_->Write(bytes, NetConnectTimeoutMs());
  return port_->TakeError() ? 1 : 0;
}

bool SerialDescriptor::HasInput() {
  return port_ && (!partial_.empty() || port_->HasData(NetPollMicros() / 1000));
}

bool SerialDescriptor::Close() {
  port_.reset();
  partial_.clear();
  return true;
}

}  // namespace zentril
