#include "tts/belora_wav.h"

#include <cstring>
#include <vector>

namespace zentril {

namespace {

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

std::array<uint8_t, 44> BeloraWavHeader(uint32_t dataBytes) {
  std::array<uint8_t, 44> h{};
  std::memcpy(&h[0], "RIFF", 4);
  Put32(&h[4], dataBytes + 36);
  std::memcpy(&h[8], "WAVE", 4);
  std::memcpy(&h[12], "fmt ", 4);
  Put32(&h[16], 16);
  Put16(&h[20], 1);
  Put16(&h[22], 1);
  Put32(&h[24], 16000);
  Put32(&h[28], 32000);
  Put16(&h[32], 2);
  Put16(&h[34], 16);
  std::memcpy(&h[36], "data", 4);
  Put32(&h[40], dataBytes);
  return h;
}

bool BeloraWavFile::Create(const std::string& name) {
  file_.reset(std::fopen(name.c_str(), "w+b"));
  if (!file_) return false;
  auto header = BeloraWavHeader(0);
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
    if (size >= 44 && std::fseek(f, 0, SEEK_SET) == 0) {
      auto header = BeloraWavHeader(static_cast<uint32_t>(size - 44));
      std::fwrite(header.data(), 1, header.size(), f);
    }
  }
  file_.reset();
}

}  // namespace zentril
