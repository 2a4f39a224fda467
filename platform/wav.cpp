/*
 * Builds the fixed 44-byte PCM WAV header by writing little-endian fields at set offsets.
 * MakeWavImage copies that header ahead of the sample bytes, in one vector reserved to the final
 * size.
 */
#include "platform/wav.h"

#include <cstring>

namespace zentril {
namespace {

// Writes low byte first, as RIFF requires; Put32 writes its low half and then its high half.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

}  // namespace

std::array<uint8_t, kWavHeaderBytes> WavHeader(const AudioFormat& format, uint32_t dataBytes) {
  std::array<uint8_t, kWavHeaderBytes> h{};
  uint8_t* p = h.data();
  std::memcpy(p, "RIFF", 4);
  Put32(p + 4, dataBytes + 36);
  std::memcpy(p + 8, "WAVEfmt ", 8);
  Put32(p + 16, 16);
  Put16(p + 20, 1);  // PCM
  Put16(p + 22, static_cast<uint32_t>(format.channels));
  Put32(p + 24, static_cast<uint32_t>(format.rate));
  // This field is bytes per second: a rate of 22050 with a BlockAlign of 2 gives 44100.
  Put32(p + 28, static_cast<uint32_t>(format.rate * format.BlockAlign()));
  Put16(p + 32, static_cast<uint32_t>(format.BlockAlign()));
  Put16(p + 34, static_cast<uint32_t>(format.bits));
  std::memcpy(p + 36, "data", 4);
  Put32(p + 40, dataBytes);
  return h;
}

std::vector<uint8_t> MakeWavImage(const AudioFormat& format, const uint8_t* data, size_t bytes) {
  const auto header = WavHeader(format, static_cast<uint32_t>(bytes));
  std::vector<uint8_t> image;
  image.reserve(header.size() + bytes);
  image.assign(header.begin(), header.end());
  if (bytes) image.insert(image.end(), data, data + bytes);
  return image;
}

}  // namespace zentril
