#include "console/tone.h"

#include <cstdint>
#include <memory>

#include "platform/audio.h"
#include "platform/wav.h"

namespace zentril {
namespace {

constexpr int kRate = 11025;
const AudioFormat kToneFormat{kRate, 1, 8};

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

  return MakeWavImage(kToneFormat, samples.data(), static_cast<size_t>(length));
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
  if (w.size() > kWavHeaderBytes && out->Open(kToneFormat))
    out->Loop(w.data() + kWavHeaderBytes, w.size() - kWavHeaderBytes);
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
