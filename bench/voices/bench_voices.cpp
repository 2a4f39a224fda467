// Latency of each voice through the speech front end, on an output that
// plays like a sound card (one block heard every few looks):
//   first  Speak of a sentence until its first block reaches the output;
//          for the speech service, until the service says it began
//   key    a key pressed while the voice speaks until the output is reset
//          (in-process voices) or until the service took the cancel
//   busy   the longest SpeechBusy answer while the voice speaks
// Voices: Belora (kind 3, when MBROLA is installed) and the system voice
// (kinds 5 and 4), which is the speech service when SPEECHD_ADDRESS or the
// session reaches one and espeak-ng in the process otherwise. Medians of
// RUNS runs (default 20), in microseconds.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "console/crt.h"
#include "platform/audio.h"
#include "speech/speech.h"
#include "speech/system_voice.h"
#include "speech/waveplayer.h"

namespace zentril {
namespace {

using Clock = std::chrono::steady_clock;

const char* const kSentence =
    "Hoje de manh\xE3 o meu vizinho saiu cedo de casa para comprar p\xE3o fresco e leite na padaria da esquina.";

class TimingAudio final : public AudioOutput {
 public:
  std::function<void(int)> onWrite;
  Clock::time_point firstWrite{}, reset{};
  int writes = 0;

  bool Open(const AudioFormat& f) override {
    format_ = f;
    return open_ = true;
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

long Worst(const std::vector<long>& v) { return v.empty() ? -1 : *std::max_element(v.begin(), v.end()); }

struct Figures {
  std::vector<long> first, key, busy;
};

void Row(const char* name, const Figures& f) {
  std::printf("%-26s %10ld %10ld %10ld\n", name, Median(f.first), Median(f.key), Worst(f.busy));
}

void Settings(const std::string& ini, int kind) {
  std::ofstream(ini) << "[TRADUTOR]\nDIRDIFONES=/nenhuma\nSAPI=S\n[SERVFALA]\nTIPOSAPI=" << kind << "\nVOZ=0\n";
}

// A voice that plays through the wave player.
Figures InProcess(int runs) {
  Figures f;
  for (int i = 0; i < runs; ++i) {
    auto out = std::make_unique<TimingAudio>();
    TimingAudio* t = out.get();
    SetWaveOutput(std::move(out));
    Clock::time_point pressed{};
    t->onWrite = [&](int n) {
      if (n == 8) {
        pressed = Clock::now();
        PushKey('k');
      }
    };
    const auto start = Clock::now();
    Speak(kSentence);
    while (KeyQueued()) ReadKey();
    if (t->writes > 0) f.first.push_back(Us(t->firstWrite - start));
    if (t->reset > pressed && pressed != Clock::time_point{}) f.key.push_back(Us(t->reset - pressed));
    const auto b = Clock::now();
    SpeechBusy();
    f.busy.push_back(Us(Clock::now() - b));
  }
  return f;
}

// The speech service: it plays on its own.
Figures Service(int runs, int kind) {
  Figures f;
  SetWaveOutput(MakeNullAudio());
  for (int i = 0; i < runs; ++i) {
    SystemVoice voice(kind);
    if (!voice.Open(0, 0)) break;
    const auto start = Clock::now();
    voice.Speak(kSentence);
    while (!voice.BegunLast() && Clock::now() - start < std::chrono::seconds(5)) {
      const auto b = Clock::now();
      voice.Busy(false);
      f.busy.push_back(Us(Clock::now() - b));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    f.first.push_back(Us(Clock::now() - start));
    const auto pressed = Clock::now();
    voice.Busy(true);  // what the front end does when a key is queued
    f.key.push_back(Us(Clock::now() - pressed));
    voice.Close();
  }
  return f;
}

int Run() {
  const int runs = std::max(1, std::atoi(std::getenv("RUNS") ? std::getenv("RUNS") : "20"));
  char tmpl[] = "/tmp/zentril-bench-voices-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::string ini = dir + "/Navore.ini";
  ::setenv("NAVORE_INI", ini.c_str(), 1);
  ::setenv("NAVORE_ROOT", ZENTRIL_SOURCE_DIR "/data", 0);
  ::setenv("ZENTRIL_CONSOLE", "plain", 1);

  std::printf("%-26s %10s %10s %10s\n", "voice (us)", "first", "key", "busy max");
  Settings(ini, 3);
  if (InitSpeech(0, dir) == 0 && SynthInUse())
    Row("Belora", InProcess(runs));
  else
    std::printf("%-26s n/a (no MBROLA)\n", "Belora");
  DoneSpeech();

  const SystemVoiceList list = ListSystemVoices();
  for (int kind : {5, 4}) {
    Settings(ini, kind);
    InitSpeech(0, dir);
    if (!SynthInUse()) {
      std::printf("kind %d: no system voice\n", kind);
      continue;
    }
    const std::string name = std::string(list.route == SystemRoute::kService ? "service" : "espeak-ng") + " kind " +
                             std::to_string(kind);
    if (list.route == SystemRoute::kService) {
      DoneSpeech();
      Row(name.c_str(), Service(runs, kind));
    } else {
      Row(name.c_str(), InProcess(runs));
      DoneSpeech();
    }
  }
  SetWaveOutput(nullptr);
  std::filesystem::remove_all(dir);
  return 0;
}

}  // namespace
}  // namespace zentril

int main() { return zentril::Run(); }
