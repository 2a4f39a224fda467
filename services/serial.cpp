/*
 * Opens and drives a serial terminal device without blocking in a system call. OpenDevice opens
 * the path non-blocking, locks it, builds raw termios settings through Settings and SpeedCode, and
 * raises DTR and RTS. The SerialPort owns the descriptor from the moment it exists. ReadByte and
 * Write retry on EINTR and, on EAGAIN, wait through Wait, which uses the installed waiter or else
 * plain poll. All calls share the gone_ and failed_ flags: gone_ stops later transfers, and
 * failed_ records a transfer that did not complete.
 */
#include "services/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/eventloop.h"
#include "platform/paths.h"
#include "platform/settings.h"

namespace zentril {

namespace {

struct Speed {
  int32_t bps;
  speed_t code;
};

// Only these bit rates are accepted; any other speed makes SpeedCode fail and Open return
// kBadSettings.
constexpr Speed kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

bool SpeedCode(int32_t bps, speed_t& code) {
  for (const Speed& s : kSpeeds)
    if (s.bps == bps) {
      code = s.code;
      return true;
    }
  return false;
}

bool Settings(termios& t, int32_t speed, int32_t dataBits, int32_t parity, int32_t stopBits) {
  speed_t code = 0;
  // Validation comes before t is touched, so a rejected setting leaves it as read.
  if (!SpeedCode(speed, code) || dataBits < 5 || dataBits > 8 || (stopBits != 1 && stopBits != 2)) return false;
  cfmakeraw(&t);
  // Size, parity, stop-bit and hardware flow bits are cleared first, so only the requested ones
  // end up set. CLOCAL ignores modem status lines and CREAD enables the receiver.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  t.c_cflag |= CLOCAL | CREAD;
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // The index is dataBits - 5, which the check above keeps in 0 to 3; 8 data bits selects CS8.
  t.c_cflag |= kSizes[dataBits - 5];
  if (parity == 1) t.c_cflag |= PARENB | PARODD;
  if (parity == 2) t.c_cflag |= PARENB;
  if (stopBits == 2) t.c_cflag |= CSTOPB;
  // Software flow control is off too, so XON and XOFF bytes arrive as data.
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // One byte at least, so that an empty port answers EAGAIN (the descriptor
  // never blocks) and a read of 0 means the line hung up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, code);
  cfsetospeed(&t, code);
  return true;
}

}  // namespace

std::string SerialPort::DeviceName(uint16_t port) {
  const std::string named = GetSetting("ZENTRIL", "SERIAL" + std::to_string(port));
  if (!named.empty()) return MapPath(named);
  // Port n maps to index n - 1: port 1 is /dev/ttyS0.
  return "/dev/ttyS" + std::to_string(port - 1);
}

int SerialPort::Open(uint16_t port, int32_t speed, int32_t dataBits, int32_t parity, int32_t stopBits,
                     std::unique_ptr<SerialPort>& out) {
  out.reset();
  // Port 0 is refused before any device name is formed.
  if (port == 0) return kRefused;
  return OpenDevice(DeviceName(port), speed, dataBits, parity, stopBits, out);
}

int SerialPort::OpenDevice(const std::string& device, int32_t speed, int32_t dataBits, int32_t parity,
                           int32_t stopBits, std::unique_ptr<SerialPort>& out) {
  out.reset();
  // O_NONBLOCK keeps open from waiting on carrier and makes later reads and writes return EAGAIN
  // instead of blocking. O_NOCTTY keeps the port from becoming the controlling terminal.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return kNotOpened;
  // p owns the descriptor from here, so each early return below closes it through the destructor.
  std::unique_ptr<SerialPort> p(new SerialPort(fd));
  // LOCK_NB makes a port another holder has locked fail at once rather than wait.
  if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0) return kNotOpened;
  termios t{};
  if (tcgetattr(fd, &t) != 0) return kNotOpened;
  if (!Settings(t, speed, dataBits, parity, stopBits)) return kBadSettings;
  if (tcsetattr(fd, TCSANOW, &t) != 0) return kRefused;
  ioctl(fd, TIOCEXCL);
  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIS, &lines);  // a pseudo-terminal has no modem lines
  out = std::move(p);
  return kOpened;
}

SerialPort::~SerialPort() {
  ioctl(fd_, TIOCNXCL);
  ::close(fd_);
}

NetWait SerialPort::Wait(short events, int timeoutMs) {
  // Without a waiter, a poll error and a timeout both report TimedOut; only a waiter can report
  // Cancelled.
  if (waiter_) return waiter_(fd_, events, timeoutMs);
  pollfd p{fd_, events, 0};
  return ::poll(&p, 1, timeoutMs) > 0 ? NetWait::Ready : NetWait::TimedOut;
}

SerialPort::Read SerialPort::ReadByte(uint8_t& b, int timeoutMs) {
  for (;;) {
    if (gone_) break;
    const ssize_t n = ::read(fd_, &b, 1);
    if (n == 1) return Read::Byte;
    if (n < 0 && errno == EINTR) continue;
    // Each wait gets the full timeoutMs again, so a wake-up that still finds no byte restarts the
    // wait.
    if (n < 0 && errno == EAGAIN) {
      const NetWait w = Wait(POLLIN, timeoutMs);
      if (w == NetWait::Ready) continue;
      failed_ = true;
      return w == NetWait::Cancelled ? Read::Cancelled : Read::TimedOut;
    }
    // gone_ is sticky: every later ReadByte, Write and HasData gives up at once.
    gone_ = true;  // EIO: the device went away (or 0: the peer hung up)
  }
  failed_ = true;
  return Read::Failed;
}

bool SerialPort::Write(std::string_view bytes, int timeoutMs) {
  size_t at = 0;
  while (at < bytes.size() && !gone_) {
    const ssize_t n = ::write(fd_, bytes.data() + at, bytes.size() - at);
    if (n > 0) {
      at += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (Wait(POLLOUT, timeoutMs) == NetWait::Ready) continue;
      break;
    }
    // A zero-byte write or an error other than EIO ends the loop without marking the device gone.
    gone_ = errno == EIO;
    break;
  }
  if (at < bytes.size()) failed_ = true;
  return at == bytes.size();
}

bool SerialPort::HasData(int waitMs) {
  RunEvents(0);
  if (gone_) return false;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, waitMs) <= 0 || !(p.revents & POLLIN)) return false;
  int count = 0;
  // Readability alone is not taken as data: FIONREAD must also report at least one queued byte.
  return ioctl(fd_, FIONREAD, &count) == 0 && count > 0;
}

}  // namespace zentril
