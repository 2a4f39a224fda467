// Reading WAV files and images that come from outside. The header is
// walked chunk by chunk: "RIFF" at 0, "fmt " at 12 with its length at 16 and
// the format at 20, then chunks (names compared without case) until "data".
// Anything that does not add up is refused: a file shorter than its header,
// a chunk running past the end, a data chunk longer than what follows it,
// a format other than 8- or 16-bit PCM with one or two channels.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/wav.h"  // MakeWavImage, for the players of images

namespace zentril {

struct WavInfo {
  AudioFormat format;
  uint64_t dataOffset = 0;  // where the samples start
  uint64_t dataBytes = 0;   // whole frames only
};

// An image in memory.
std::optional<WavInfo> ParseWavImage(const uint8_t* data, size_t size);

// A file opened for reading its samples piece by piece.
class WavFileReader {
 public:
  // False when the file cannot be opened or its header is refused.
  bool Open(const std::string& path);
  const WavInfo& Info() const { return info_; }
  uint64_t Remaining() const { return info_.dataBytes - read_; }
  // Up to `max` bytes of samples; fewer only at the end (or on a read error).
  std::vector<uint8_t> Read(size_t max);

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  WavInfo info_;
  uint64_t read_ = 0;
};

// The samples of a whole file converted to `to`; empty when refused.
std::vector<uint8_t> ReadWavSamples(const std::string& path, const AudioFormat& to);

}  // namespace zentril
