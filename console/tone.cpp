#include "console/tone.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/audio.h"

namespace zentril {
namespace {

constexpr int kRate = 11025;

struct Tone {
  int hz = 0;
  std::vector<uint8_t> wave;
};

Tone& Current() {
  static Tone tone;
  return tone;
}

// Made at the first tone; a machine without sound gets the null output.
std::unique_ptr<AudioOutput>& ToneOutput() {
  static std::unique_ptr<AudioOutput> out;
  return out;
}

void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  Put16(v, at, x & 0xFFFF);
  Put16(v, at + 2, x >> 16);
}

void PutTag(std::vector<uint8_t>& v, size_t at, std::string_view tag) {
  for (size_t i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(tag[i]);
}

}  // namespace

std::vector<uint8_t> BuildToneWave(int hz) {
  if (hz <= 0 || hz > kRate) return {};
  const int period = kRate / hz;
  std::vector<uint8_t> samples(kRate, 128);
  // Whole periods while the next one still fits; the data ends where the
  // first period that does not fit would start, on the mid level, so the
  // loop joins without a click.
  int k = 0;
  int start = 0;
  while (start <= kRate - period) {
    for (int i = 0; i < period; ++i)
      samples[static_cast<size_t>(start + i)] = i <= period / 2 ? 96 : 160;
    ++k;
    start = static_cast<int>(static_cast<int64_t>(k) * kRate / hz);
  }
  const int length = start;
  if (length > 0) samples[static_cast<size_t>(length - 1)] = 128;

  std::vector<uint8_t> wav(44 + static_cast<size_t>(length));
  PutTag(wav, 0, "RIFF");
  Put32(wav, 4, static_cast<uint32_t>(length + 36));
  PutTag(wav, 8, "WAVE");
  PutTag(wav, 12, "fmt ");
  Put32(wav, 16, 16);
  Put16(wav, 20, 1);      // PCM
  Put16(wav, 22, 1);      // mono
  Put32(wav, 24, kRate);  // samples per second
  Put32(wav, 28, kRate);  // bytes per second
  Put16(wav, 32, 1);      // block
  Put16(wav, 34, 8);      // bits
  PutTag(wav, 36, "data");
  Put32(wav, 40, static_cast<uint32_t>(length));
  std::copy(samples.begin(), samples.begin() + length, wav.begin() + 44);
  return wav;
}

void StartTone(int hz) {
  StopTone();
  std::vector<uint8_t> wave = BuildToneWave(hz & 0xFFFF);
  if (wave.empty()) return;
  Current().hz = hz & 0xFFFF;
  Current().wave = std::move(wave);
  auto& out = ToneOutput();
  if (!out) out = MakeAudioOutput();
  const std::vector<uint8_t>& w = Current().wave;
  if (w.size() > 44 && out->Open(AudioFormat{kRate, 1, 8})) out->Loop(w.data() + 44, w.size() - 44);
}

void StopTone() {
  if (Current().hz != 0 && ToneOutput()) {
    ToneOutput()->Reset();
    ToneOutput()->Close();
  }
  Current() = Tone{};
}

int CurrentToneHz() { return Current().hz; }

const std::vector<uint8_t>& CurrentToneWave() { return Current().wave; }

}  // namespace zentril
