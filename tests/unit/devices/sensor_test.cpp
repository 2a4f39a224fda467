// The sensor matrix scanned through a fake parallel port wired like the
// real one: 8 rows chosen by a low data bit, 4 columns read on status bits
// 7 to 4, a closed switch flipping its column's bit.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "services/sensor.h"

namespace zentril {
namespace {

class FakePort final : public ParallelPort {
 public:
  std::set<int> closed;       // sensors 1 to 32
  uint8_t restBits = 0x5A;    // what the status lines show with nothing closed
  std::vector<std::pair<char, int>> log;  // 'C' control, 'D' data, 'S' settle

  void WriteData(uint8_t value) override {
    data_ = value;
    log.push_back({'D', value});
  }
  void WriteControl(uint8_t value) override { log.push_back({'C', value}); }
  void Settle() override { log.push_back({'S', 0}); }
  uint8_t ReadStatus() override {
    uint8_t status = restBits;
    for (int s : closed) {
      const int row = (s - 1) / 4, column = (s - 1) % 4;
      if (!(data_ & (128 >> row))) status ^= static_cast<uint8_t>(0x80 >> column);
    }
    return status;
  }

 private:
  uint8_t data_ = 0xFF;
};

TEST(SensorTest, TheScanDrivesThePortInTheWiredOrder) {
  FakePort port;
  SensorMatrix matrix;
  matrix.Scan(port);
  std::vector<std::pair<char, int>> expected = {{'C', 255}, {'S', 0}, {'D', 1}, {'S', 0}};
  for (int row = 0; row < 8; ++row) {
    expected.push_back({'C', 255});
    expected.push_back({'S', 0});
    expected.push_back({'D', (128 >> row) ^ 255});
    expected.push_back({'S', 0});
  }
  EXPECT_EQ(port.log, expected);
  port.log.clear();
  matrix.Scan(port);  // the rest state is read once
  EXPECT_EQ(port.log.size(), 32u);
}

TEST(SensorTest, TheFirstClosedSwitchIsReported) {
  const std::pair<std::set<int>, int> cases[] = {
      {{}, 0}, {{1}, 1}, {{4}, 4}, {{5}, 5}, {{6}, 6}, {{32}, 32}, {{29}, 29}, {{17, 9, 30}, 9}, {{31, 32}, 31},
  };
  for (const auto& [closed, first] : cases) {
    FakePort port;
    SensorMatrix matrix;
    matrix.Scan(port);  // at rest
    EXPECT_EQ(matrix.FirstActive(), 0);
    port.closed = closed;
    matrix.Scan(port);
    EXPECT_EQ(matrix.FirstActive(), first) << first;
    port.closed.clear();
    matrix.Scan(port);
    EXPECT_EQ(matrix.FirstActive(), 0);
  }
}

}  // namespace
}  // namespace zentril
