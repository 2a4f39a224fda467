// Windowed-sinc resampling of 16-bit speech (MBROLA's output) down to the
// rate of the shipped sound files, with the cut-off below the new Nyquist
// frequency so that nothing folds back into the speech band. Samples come
// out as doubles in -1 … 1 for the caller to scale.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace zentril::tools {

inline std::vector<double> Resample(const std::vector<int16_t>& in, int inRate, int outRate) {
  const double ratio = static_cast<double>(inRate) / outRate;
  const double cutoff = 0.45 / ratio;  // of the input rate
  const int taps = 24;
  const auto outCount = static_cast<size_t>(static_cast<double>(in.size()) / ratio);
  std::vector<double> out(outCount);
  for (size_t j = 0; j < outCount; ++j) {
    const double t = static_cast<double>(j) * ratio;
    const auto centre = static_cast<long>(t);
    double acc = 0;
    for (long k = centre - taps; k <= centre + taps; ++k) {
      if (k < 0 || k >= static_cast<long>(in.size())) continue;
      const double x = t - static_cast<double>(k);
      const double sinc = x == 0 ? 2 * cutoff : std::sin(2 * M_PI * cutoff * x) / (M_PI * x);
      const double window = 0.5 + 0.5 * std::cos(M_PI * x / (taps + 1));
      acc += in[static_cast<size_t>(k)] / 32768.0 * sinc * window;
    }
    out[j] = acc;
  }
  return out;
}

}  // namespace zentril::tools
