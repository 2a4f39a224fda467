// Any bytes as a WAV image and as a WAV file: the header walk refuses what
// does not add up, and what it accepts converts to the voice's format.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "speech/wavefile.h"
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentril;
  if (size > 1 << 20) return 0;
  static const testing::TempFolder scratch(fuzzScratchTag("wav"));
  static const std::string file = scratch / "som.wav";
  (void)ParseWavImage(data, size);
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  for (const AudioFormat& to : {AudioFormat{11025, 1, 8}, AudioFormat{22050, 2, 16}}) (void)ReadWavSamples(file, to);
  WavFileReader reader;
  if (reader.Open(file))
    while (reader.Remaining() > 0 && !reader.Read(4096).empty()) {
    }
  return 0;
}
