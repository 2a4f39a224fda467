// Latency of the speech path, measured on the output the program really
// hands its samples to:
//   speak   Speak of a number on the built-in path until the first block
//           reaches the audio output (recorded words are read and joined)
//   belora  the same with the Belora engine, when MBROLA is installed
//   key     a key press during a long recording until the output is reset
// Each figure is the median of RUNS runs (default 50), in microseconds.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "console/crt.h"
#include "platform/audio.h"
#include "speech/belora_synth.h"
#include "speech/speech.h"
#include "speech/wavefile.h"
#include "speech/waveplayer.h"

namespace zentril {
namespace {

using Clock = std::chrono::steady_clock;

// Stamps the first block; plays like a sound card (one block heard per
// look) so that a key has something to stop.
class TimingAudio final : public AudioOutput {
 public:
  std::function<void(int)> onWrite;
  Clock::time_point firstWrite{}, reset{};
  int writes = 0;

  bool Open(const AudioFormat& f) override {
    format_ = f;
    open_ = true;
    return true;
  }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  AudioFormat Format() const override { return format_; }
  bool Write(const uint8_t*, size_t) override {
    if (writes++ == 0) firstWrite = Clock::now();
    ++pending_;
    if (onWrite) onWrite(writes);
    return true;
  }
  void Loop(const uint8_t*, size_t) override {}
  int TakeDone() override {
    const int n = ++looks_ % 4 == 0 ? std::min(pending_, 1) : 0;
    pending_ -= n;
    return n;
  }
  void Reset() override {
    reset = Clock::now();
    pending_ = 0;
  }
  bool RealTime() const override { return true; }

 private:
  AudioFormat format_;
  bool open_ = false;
  int pending_ = 0;
  int looks_ = 0;
};

long Us(Clock::duration d) { return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(d).count()); }

long Median(std::vector<long> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

void Recording(const std::string& path, size_t samples) {
  const std::vector<uint8_t> data(samples, 100);
  const auto image = MakeWavImage({11025, 1, 8}, data.data(), data.size());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

int Run() {
  const int runs = std::max(1, std::atoi(std::getenv("RUNS") ? std::getenv("RUNS") : "50"));
  char tmpl[] = "/tmp/zentril-bench-audio-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  for (const char* w : {"_vinte", "_e", "_um", "_mil", "_cento", "_tres", "_quatroc"}) Recording(dir + "/" + w + ".wav", 4000);
  Recording(dir + "/_zero.wav", 60 * 8192);
  const std::string ini = dir + "/Navore.ini";
  std::ofstream(ini) << "[TRADUTOR]\nDIRLETRAS=" << dir << "\n";
  ::setenv("NAVORE_INI", ini.c_str(), 1);
  ::setenv("ZENTRIL_CONSOLE", "plain", 1);
  InitSpeech(0, dir);

  std::vector<long> speak, key;
  for (int i = 0; i < runs; ++i) {
    auto out = std::make_unique<TimingAudio>();
    TimingAudio* t = out.get();
    SetWaveOutput(std::move(out));
    const auto start = Clock::now();
    Speak("121403");
    speak.push_back(Us(t->firstWrite - start));

    auto out2 = std::make_unique<TimingAudio>();
    TimingAudio* k = out2.get();
    SetWaveOutput(std::move(out2));
    Clock::time_point pressed{};
    k->onWrite = [&](int n) {
      if (n == 8) {
        pressed = Clock::now();
        PushKey('k');
      }
    };
    PlayRecorded("_zero");
    while (KeyQueued()) ReadKey();
    if (k->reset > pressed) key.push_back(Us(k->reset - pressed));
  }
  std::printf("%-8s %10s\n", "what", "median us");
  std::printf("%-8s %10ld\n", "speak", Median(speak));
  std::printf("%-8s %10ld\n", "key", Median(key));

  // The engine: TtsSpeak to its first samples in the player.
  std::ofstream(ini, std::ios::app) << "SAPI=S\n[SERVFALA]\nTIPOSAPI=3\n";
  auto out = std::make_unique<TimingAudio>();
  TimingAudio* b = out.get();
  SetWaveOutput(std::move(out));
  InitSpeech(0, dir);
  std::vector<long> belora;
  for (int i = 0; i < std::min(runs, 10) && BeloraSynthBusy(false) == false; ++i) {
    b->writes = 0;
    const auto start = Clock::now();
    Speak("Bom dia, como vai?");
    if (b->writes > 0) belora.push_back(Us(b->firstWrite - start));
    StopSpeech();
  }
  if (belora.empty())
    std::printf("%-8s %10s\n", "belora", "n/a (no MBROLA)");
  else
    std::printf("%-8s %10ld\n", "belora", Median(belora));
  DoneSpeech();
  SetWaveOutput(nullptr);
  std::filesystem::remove_all(dir);
  return 0;
}

}  // namespace
}  // namespace zentril

int main() { return zentril::Run(); }
