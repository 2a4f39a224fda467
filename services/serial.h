// One serial port, opened through termios: speed, data bits, parity and
// stop bits, raw bytes, DTR and RTS on, no flow control. Port n is
// /dev/ttyS(n-1) unless [ZENTRIL] SERIALn names another device (USB
// adapters: SERIAL1=/dev/ttyUSB0, /dev/ttyACM0).
//
// A port is held exclusively: a lock on the device (flock, which holds
// also against root) and TIOCEXCL, so two scripts never share one port; the
// second opening fails as a port that does not open.
//
// Nothing blocks in a system call: reads and writes wait through the
// waiter given (the commands pass one that keeps the keyboard live). Each
// read or write that moves no byte sets the failure flag, which
// TakeError returns and clears.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "services/net.h"

namespace zentril {

class SerialPort {
 public:
  // Results of Open.
  static constexpr int kOpened = 0;
  static constexpr int kBadSettings = 1;   // a speed, data bits or stop bits the port cannot take
  static constexpr int kNotOpened = 2;     // no such device, not a terminal, or in use
  static constexpr int kRefused = 3;       // port 0, or the device refused the settings

  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Parity 1 odd, 2 even, anything else none.
  static int Open(uint16_t port, int32_t speed, int32_t dataBits, int32_t parity, int32_t stopBits,
                  std::unique_ptr<SerialPort>& out);
  static std::string DeviceName(uint16_t port);
  // The same for a device named by its path.
  static int OpenDevice(const std::string& device, int32_t speed, int32_t dataBits, int32_t parity,
                        int32_t stopBits, std::unique_ptr<SerialPort>& out);

  void SetWaiter(NetWaiter waiter) { waiter_ = std::move(waiter); }

  enum class Read : uint8_t { Byte, TimedOut, Cancelled, Failed };
  // One byte, waiting at most timeoutMs (-1: no limit).
  Read ReadByte(uint8_t& b, int timeoutMs);
  // Every byte, each wait at most timeoutMs; false when not all went out.
  bool Write(std::string_view bytes, int timeoutMs);
  // Whether bytes wait to be read, looking for at most waitMs.
  bool HasData(int waitMs);
  // True once the device has gone (the peer of a pseudo-terminal closed).
  bool Gone() const { return gone_; }

  bool TakeError() {
    const bool e = failed_;
    failed_ = false;
    return e;
  }

 private:
  explicit SerialPort(int fd) : fd_(fd) {}
  NetWait Wait(short events, int timeoutMs);

  int fd_;
  NetWaiter waiter_;
  bool failed_ = false;
  bool gone_ = false;
};

}  // namespace zentril
