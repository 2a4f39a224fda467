// The sensor matrix of SENSOR: 32 switches wired to a parallel port in 8
// rows of 4, a row chosen by a low data bit, read through status bits 7 to
// 4 against the port's rest state.
//
// The port is reached through ppdev ([ZENTRIL] PORTAPARALELA, else
// /dev/parport0), claimed for one scan and released after it, so other
// programs may use the port between scans. The scan talks to the port
// through ParallelPort, which tests replace.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zentril {

class ParallelPort {
 public:
  virtual ~ParallelPort() = default;
  virtual void WriteData(uint8_t value) = 0;     // the data register (888)
  virtual void WriteControl(uint8_t value) = 0;  // the control register (890)
  virtual uint8_t ReadStatus() = 0;              // the status register (889)
  virtual void Settle() = 0;                     // lets the lines settle (1 ms)
};

// The port claimed; null when there is none or it may not be opened.
std::unique_ptr<ParallelPort> OpenParallelPort();

class SensorMatrix {
 public:
  // One scan; the first scan also reads the rest state.
  void Scan(ParallelPort& port);
  // The number (1 to 32) of the first active sensor of the last scan, or 0.
  int FirstActive() const;

 private:
  std::optional<uint8_t> rest_;
  std::array<bool, 32> active_{};
};

}  // namespace zentril
