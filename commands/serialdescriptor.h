// A descriptor on a serial port (SERIAL). Reads wait with the keyboard
// live (Esc gives a read up, Ctrl+F12 interrupts the script); a line read
// waits at most [NAVORE] TIMEOUT_LEITURA seconds in all, and a line cut by
// its time-out is kept for the next read. Each read and write leaves the
// port's failure flag as its status word (0 when bytes moved, else 1).
#pragma once

#include <memory>

#include "commands/descriptor.h"
#include "services/serial.h"

namespace zentril {

class SerialDescriptor final : public Descriptor {
 public:
  static constexpr size_t kMaxLine = 1u << 20;
  static constexpr size_t kMaxJson = 16u << 20;

  explicit SerialDescriptor(std::unique_ptr<SerialPort> port);

  DescKind Kind() const override { return DescKind::Serial; }
  std::optional<uint8_t> ReadByte() override;
  int32_t ReadLine(std::string& line) override;
  int32_t ReadChar(std::string& text) override;
  int32_t Write(std::string_view text, bool lineEnd) override;
  bool HasInput() override;
  bool AtEnd() override { return !port_ || port_->Gone(); }
  bool Close() override;

 private:
  std::unique_ptr<SerialPort> port_;
  std::string partial_;  // a line cut by its time-out
  size_t jsonBytes_ = 0;
  uint8_t jsonLast_ = 0;
};

}  // namespace zentril
