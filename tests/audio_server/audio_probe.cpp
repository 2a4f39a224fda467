// The sound-server test's tools, so that it needs no scripting language:
//   audio_probe tone FILE SECONDS  writes a WAV (8-bit mono, 11025 per
//                                  second) of a 200 Hz sine at half scale
//   audio_probe stats FILE         figures of a raw recording (16-bit
//                                  signed little-endian mono): how many
//                                  samples are loud (above 1000), the
//                                  loudest, the largest step between
//                                  neighbouring samples, and the largest
//                                  into a lasting silence (how a sound
//                                  ended): a wave cut mid-way shows there as
//                                  one step far above the wave's own
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 11025;
constexpr size_t kStopSilence = kRate / 10;  // 100 ms of recording

void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

int Tone(const char* path, double seconds) {
  const auto n = static_cast<uint32_t>(seconds * kRate);
  std::string wav = "RIFF";
  Put32(wav, 36 + n);
  wav += "WAVEfmt ";
  Put32(wav, 16);
  wav += std::string("\x01\x00\x01\x00", 4);
  Put32(wav, kRate);
  Put32(wav, kRate);
  wav += std::string("\x01\x00\x08\x00", 4);
  wav += "data";
  Put32(wav, n);
  for (uint32_t i = 0; i < n; ++i)
    wav += static_cast<char>(128 + std::lround(64 * std::sin(2 * M_PI * 200 * i / kRate)));
  std::ofstream(path, std::ios::binary) << wav;
  return 0;
}

int Stats(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "audio_probe: cannot read %s\n", path);
    return 2;
  }
  const std::vector<unsigned char> bytes(std::istreambuf_iterator<char>(in), {});
  std::vector<int> samples;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    samples.push_back(static_cast<int16_t>(static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8))));
  const auto isLoud = [](int s) { return std::abs(s) > 1000; };
  // Quiet samples from each one on, counted from the end.
  std::vector<size_t> quietAhead(samples.size() + 1, 0);
  for (size_t i = samples.size(); i-- > 0;) quietAhead[i] = isLoud(samples[i]) ? 0 : quietAhead[i + 1] + 1;
  long loud = 0;
  int peak = 0, step = 0, stopStep = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (isLoud(samples[i])) ++loud;
    peak = std::max(peak, std::abs(samples[i]));
    if (i == 0) continue;
    const int d = std::abs(samples[i] - samples[i - 1]);
    step = std::max(step, d);
    // A step into a silence that lasts (a stop, not a dropout of a few
    // milliseconds on a busy machine) is how the sound ended.
    if (quietAhead[i] >= kStopSilence) stopStep = std::max(stopStep, d);
  }
  std::printf("loud %ld peak %d step %d stopstep %d\n", loud, peak, step, stopStep);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "tone" && argc == 4) return Tone(argv[2], std::atof(argv[3]));
  if (what == "stats" && argc == 3) return Stats(argv[2]);
  std::fprintf(stderr, "usage: audio_probe tone FILE SECONDS | stats FILE\n");
  return 2;
}
