// Figures of MIDI device 0, the synthesizer inside zentril, on an output
// that plays like a sound card (each block written is heard at once):
//   open     MidiOpen(0) until it returns: the sound font loaded (ms)
//   latency  note on until the first block of samples reaches the output (ms)
//   render   CPU time to render one second of a four-note chord (ms)
// Each figure is the median of RUNS runs (default 10).
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/eventloop.h"
#include "services/midi.h"

namespace zentril {
namespace {

using Steady = std::chrono::steady_clock;

class TimingAudio final : public AudioOutput {
 public:
  Steady::time_point firstWrite{};
  size_t bytes = 0;

  bool Open(const AudioFormat& f) override {
    format_ = f;
    return open_ = true;
  }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  AudioFormat Format() const override { return format_; }
  bool Write(const uint8_t*, size_t n) override {
    if (bytes == 0) firstWrite = Steady::now();
    bytes += n;
    return true;
  }
  void Loop(const uint8_t*, size_t) override {}
  int TakeDone() override { return 0; }
  void Reset() override {}
  bool RealTime() const override { return true; }

 private:
  AudioFormat format_;
  bool open_ = false;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace
}  // namespace zentril

int main() {
  using namespace zentril;
  const char* env = std::getenv("RUNS");
  const int runs = env ? std::max(1, std::atoi(env)) : 10;
  std::vector<double> open, latency, render;
  for (int i = 0; i < runs; ++i) {
    TimingAudio* audio = nullptr;
    SetMidiOpener([&](int32_t) {
      auto a = std::make_unique<TimingAudio>();
      audio = a.get();
      return MakeSynthMidi(std::move(a));
    });
    const auto t0 = Steady::now();
    if (!MidiOpen(0)) {
      std::puts("bench_midi: no sound font (timgm6mb-soundfont)");
      return 1;
    }
    open.push_back(std::chrono::duration<double, std::milli>(Steady::now() - t0).count());

    const auto t1 = Steady::now();
    MidiNoteOn(4, 0);
    while (audio->bytes == 0) RunEvents(1);
    latency.push_back(std::chrono::duration<double, std::milli>(audio->firstWrite - t1).count());

    MidiNoteOn(4, 4);
    MidiNoteOn(4, 7);
    MidiNoteOn(5, 0);
    const size_t start = audio->bytes;
    const double cpu0 = CpuMs();
    while (audio->bytes - start < 44100 * 4) RunEvents(5);
    render.push_back(CpuMs() - cpu0);
    MidiClose();
    SetMidiOpener(nullptr);
  }
  std::printf("open     %8.2f ms\nlatency  %8.2f ms\nrender   %8.2f ms CPU per second of a chord\n", Median(open),
              Median(latency), Median(render));
  return 0;
}
