/*
 * Writes a WAV file in the fixed format kBeloraWavFormat. Create writes a header claiming no data,
 * Append adds samples, and Finish measures the file, rewrites the header with the real data size
 * and closes it. The calls go in that order: Append before Create returns false.
 */
#include "tts/belora_wav.h"

#include <vector>

#include "platform/wav.h"

namespace zentril {

namespace {

const AudioFormat kBeloraWavFormat{16000, 1, 16};

}  // namespace

bool BeloraWavFile::Create(const std::string& name) {
  file_.reset(std::fopen(name.c_str(), "w+b"));
  if (!file_) return false;
  auto header = WavHeader(kBeloraWavFormat, 0);
  if (std::fwrite(header.data(), 1, header.size(), file_.get()) != header.size() || std::fflush(file_.get()) != 0) {
    file_.reset();
    return false;
  }
  return true;
}

bool BeloraWavFile::Append(const int16_t* samples, size_t count) {
  if (!file_) return false;
  std::vector<uint8_t> bytes(count * 2);
  for (size_t i = 0; i < count; ++i) {
    // The cast keeps the two's-complement bits, written low byte first: -2 is 0xFFFE, written as
    // FE FF.
    auto v = static_cast<uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<uint8_t>(v);
    bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  return std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) == bytes.size();
}

void BeloraWavFile::Finish() {
  if (!file_) return;
  std::FILE* f = file_.get();
  std::fflush(f);
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long size = std::ftell(f);
    if (size >= static_cast<long>(kWavHeaderBytes) && std::fseek(f, 0, SEEK_SET) == 0) {
      // The data size is the file size minus the header; a file shorter than the header keeps its
      // old header.
      auto header = WavHeader(kBeloraWavFormat, static_cast<uint32_t>(size - static_cast<long>(kWavHeaderBytes)));
      std::fwrite(header.data(), 1, header.size(), f);
    }
  }
  file_.reset();
}

}  // namespace zentril
