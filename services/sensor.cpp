/*
 * Reads a 32-switch matrix through a parallel port. OpenParallelPort opens and claims a ppdev
 * device and wraps it in PpdevPort, whose destructor releases and closes it. SensorMatrix::Scan
 * drives one row at a time through the ParallelPort interface and records which status bits differ
 * from a rest state captured on the first scan, and FirstActive reports the lowest-numbered active
 * switch.
 */
#include "services/sensor.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/settings.h"

namespace zentril {

namespace {

class PpdevPort final : public ParallelPort {
 public:
  explicit PpdevPort(int fd) : fd_(fd) {}
  ~PpdevPort() override {
    ioctl(fd_, PPRELEASE);
    ::close(fd_);
  }
  PpdevPort(const PpdevPort&) = delete;
  PpdevPort& operator=(const PpdevPort&) = delete;

  void WriteData(uint8_t value) override { ioctl(fd_, PPWDATA, &value); }
  void WriteControl(uint8_t value) override { ioctl(fd_, PPWCONTROL, &value); }
  uint8_t ReadStatus() override {
    uint8_t value = 0;
    ioctl(fd_, PPRSTATUS, &value);
    return value;
  }
  void Settle() override { SleepMs(1); }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<ParallelPort> OpenParallelPort() {
  std::string device = GetSetting("ZENTRIL", "PORTAPARALELA");
  // A configured device goes through MapPath; without one the first ppdev port is used.
  device = device.empty() ? "/dev/parport0" : MapPath(device);
  const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // On a failed claim the descriptor is closed here, since no PpdevPort owns it yet.
  if (ioctl(fd, PPCLAIM) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PpdevPort>(fd);
}

void SensorMatrix::Scan(ParallelPort& port) {
  if (!rest_) {
    port.WriteControl(255);
    port.Settle();
    port.WriteData(1);
    port.Settle();
    // The rest state is the status read with data 1, taken once and kept for all later scans.
    rest_ = port.ReadStatus();
  }
  for (int row = 0; row < 8; ++row) {
    port.WriteControl(255);
    port.Settle();
    // Drives exactly one data bit low: row 0 writes 127 (bit 7 low), row 7 writes 254 (bit 0 low).
    port.WriteData(static_cast<uint8_t>((128 >> row) ^ 255));
    port.Settle();
    const uint8_t changed = port.ReadStatus() ^ *rest_;
    // Status bits 7 down to 4 map to switches 4*row to 4*row+3. Example: row 2 with bit 6 changed
    // sets active_[9], which FirstActive reports as sensor 10.
    for (int bit = 0; bit < 4; ++bit) active_[static_cast<size_t>(4 * row + bit)] = (changed >> (7 - bit)) & 1;
  }
}

int SensorMatrix::FirstActive() const {
  for (size_t i = 0; i < active_.size(); ++i)
    if (active_[i]) return static_cast<int>(i) + 1;
  return 0;
}

}  // namespace zentril
