/*
 * Checks that WavHeader writes each header field little-endian from an AudioFormat and a data
 * length, and that MakeWavImage puts that same header before a copy of the samples.
 */
#include "platform/wav.h"

#include <gtest/gtest.h>

#include <string>

namespace zentril {
namespace {

// Keeps every byte, zeros included, so EXPECT_EQ compares and prints the whole header.
std::string Text(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

TEST(WavHeader, EveryFieldLittleEndian) {
  // Stereo 16-bit at 22050: block 4, 88200 bytes a second.
  const auto h = WavHeader(AudioFormat{22050, 2, 16}, 0x01020304);
  // Pieces that hold zero bytes give their length of 4, since a bare literal would stop at the
  // first zero.
  const std::string expected = std::string("RIFF") + "\x28\x03\x02\x01" + "WAVEfmt " + std::string("\x10\0\0\0", 4) +
                               std::string("\x01\0\x02\0", 4) + std::string("\x22\x56\0\0", 4) +
                               std::string("\x88\x58\x01\0", 4) + std::string("\x04\0\x10\0", 4) + "data" +
                               "\x04\x03\x02\x01";
  EXPECT_EQ(Text(h.data(), h.size()), expected);
}

TEST(WavHeader, RiffLengthWrapsAt32Bits) {
  // The RIFF length is the data length plus 36 (0x01020304 gave 0x01020328 above), so 0xFFFFFFF0
  // plus 36 passes 2^32 and keeps only 0x14, while the data length at offset 40 is written as
  // given.
  const auto h = WavHeader(AudioFormat{}, 0xFFFFFFF0u);
  EXPECT_EQ(Text(h.data() + 4, 4), std::string("\x14\0\0\0", 4));
  EXPECT_EQ(Text(h.data() + 40, 4), "\xF0\xFF\xFF\xFF");
}

TEST(MakeWavImage, HeaderThenTheSamples) {
  const uint8_t samples[] = {1, 2, 3};
  const auto image = MakeWavImage(AudioFormat{11025, 1, 8}, samples, sizeof samples);
  const auto header = WavHeader(AudioFormat{11025, 1, 8}, 3);
  ASSERT_EQ(image.size(), kWavHeaderBytes + 3);
  EXPECT_TRUE(std::equal(header.begin(), header.end(), image.begin()));
  EXPECT_EQ(Text(image.data() + kWavHeaderBytes, 3), "\x01\x02\x03");
  // No samples and a null pointer give the header alone.
  EXPECT_EQ(MakeWavImage(AudioFormat{}, nullptr, 0).size(), kWavHeaderBytes);
}

}  // namespace
}  // namespace zentril
