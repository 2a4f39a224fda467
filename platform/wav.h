// Writing WAV files and images: the one 44-byte header every WAV this
// program makes starts with (plain PCM, "fmt " of 16 bytes, then "data").
// Reading a WAV from outside, with its other chunk layouts, lives with the
// wave player (speech/wavefile.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio.h"

namespace zentril {

inline constexpr size_t kWavHeaderBytes = 44;

// The RIFF length field is dataBytes + 36, wrapping as a 32-bit number.
std::array<uint8_t, kWavHeaderBytes> WavHeader(const AudioFormat& format, uint32_t dataBytes);

// The header followed by the samples.
std::vector<uint8_t> MakeWavImage(const AudioFormat& format, const uint8_t* data, size_t bytes);

}  // namespace zentril
