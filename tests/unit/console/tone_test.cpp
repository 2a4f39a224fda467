#include "console/tone.h"

#include <gtest/gtest.h>

#include "console/crt.h"
#include "tests/common/scoped_env.h"

namespace zentril {
namespace {

uint32_t Le32(const std::vector<uint8_t>& w, size_t at) {
  return w[at] | (w[at + 1] << 8) | (w[at + 2] << 16) | (static_cast<uint32_t>(w[at + 3]) << 24);
}

TEST(Tone, SquareWaveOfWholePeriods) {
  const std::vector<uint8_t> w = BuildToneWave(1000);  // period 11 samples
  ASSERT_GE(w.size(), 44u);
  EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(w.begin() + 8, w.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le32(w, 24), 11025u);
  EXPECT_EQ(w[34], 8);
  const uint32_t length = Le32(w, 40);
  EXPECT_EQ(Le32(w, 4), length + 36);
  EXPECT_EQ(w.size(), 44 + length);
  // Periods start at k * 11025 / 1000; the last one written starts at 11013
  // and the next, at 11025, would not fit: the data ends there.
  EXPECT_EQ(length, 11025u);
  const uint8_t* s = w.data() + 44;
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(s[i], 96) << i;
  for (int i = 6; i < 11; ++i) EXPECT_EQ(s[i], 160) << i;
  EXPECT_EQ(s[11], 96);        // the second period starts at 11
  EXPECT_EQ(s[length - 1], 128);  // the loop joins on the mid level
}

TEST(Tone, UnplayableFrequenciesGiveNoTone) {
  EXPECT_TRUE(BuildToneWave(0).empty());
  EXPECT_TRUE(BuildToneWave(-5).empty());
  EXPECT_TRUE(BuildToneWave(11026).empty());
  EXPECT_FALSE(BuildToneWave(11025).empty());
  const std::vector<uint8_t> low = BuildToneWave(100);  // period 110: 100 periods
  EXPECT_EQ(Le32(low, 40), 11025u);
  const std::vector<uint8_t> odd = BuildToneWave(440);  // period 25, starts drift by 1/440
  EXPECT_EQ(Le32(odd, 40), 11025u);
  EXPECT_EQ(odd[44 + 10999], 96);  // period 439 starts at 10999
  EXPECT_EQ(odd[44 + 25], 96);
  EXPECT_EQ(odd[44 + 24], 160);
}

TEST(Tone, SoundRemembersTheToneUntilNoSound) {
  const testing::ScopedEnv console("ZENTRIL_CONSOLE", "plain");
  Sound(440);
  EXPECT_EQ(CurrentToneHz(), 440);
  EXPECT_FALSE(CurrentToneWave().empty());
  Sound(0);
  EXPECT_EQ(CurrentToneHz(), 0);
  Sound(880);
  NoSound();
  EXPECT_EQ(CurrentToneHz(), 0);
  EXPECT_TRUE(CurrentToneWave().empty());
}

}  // namespace
}  // namespace zentril
