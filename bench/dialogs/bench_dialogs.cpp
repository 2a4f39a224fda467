// Key to speech in the list menu of 10,000 items: while an item is being
// spoken (its speech already flowing to the output), the user presses Down;
// the figure is the time from that key to the first block of the next
// item's speech reaching the audio output. It covers the key read, stopping
// the old speech, the redraw of the window, and the built-in voice up to its
// first samples. The median and 90th percentile of RUNS keys (default 200),
// in microseconds; the goal is under 5 ms, as a key's echo is. The items are
// "arquivo 1" to "arquivo 10000", the run starts at item START (default
// 5000) and goes down one item a key; ALL=1 also prints every figure.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/crt.h"
#include "console/echo.h"
#include "dialogs/listmenu.h"
#include "platform/audio.h"
#include "speech/speech.h"
#include "speech/waveplayer.h"

namespace zentril {
namespace {

using Clock = std::chrono::steady_clock;

struct OutOfKeys {};
void outOfKeys() { throw OutOfKeys{}; }

// The user's keyboard: keys are written to the console's standard input,
// as a terminal would hand them over.
int keyboard = -1;
void Press(const char* bytes, size_t n) {
  if (::write(keyboard, bytes, n) != static_cast<ssize_t>(n)) std::perror("bench_dialogs: key");
}

// Plays like a sound card (a block heard every few looks); presses the next
// key on the second block of an item and stamps the new item's first block.
class TimingAudio final : public AudioOutput {
 public:
  int runs = 0;
  std::vector<double> us;

  bool Open(const AudioFormat& f) override {
    format_ = f;
    open_ = true;
    return true;
  }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  AudioFormat Format() const override { return format_; }
  bool Write(const uint8_t*, size_t) override {
    ++pending_;
    ++blocks_;
    if (waiting_) {
      waiting_ = false;
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - pressed_).count());
    }
    if (blocks_ == 2 && !pressedThisItem_) {
      pressedThisItem_ = true;
      if (static_cast<int>(us.size()) >= runs) {
        Press("\x1b", 1);
      } else {
        pressed_ = Clock::now();
        waiting_ = true;
        Press("\x1b[B", 3);
      }
    }
    return true;
  }
  void Loop(const uint8_t*, size_t) override {}
  int TakeDone() override {
    const int n = ++looks_ % 4 == 0 ? std::min(pending_, 1) : 0;
    pending_ -= n;
    return n;
  }
  void Reset() override {  // the old item's speech stops: the next one counts afresh
    pending_ = 0;
    blocks_ = 0;
    pressedThisItem_ = false;
  }
  bool RealTime() const override { return true; }

 private:
  AudioFormat format_;
  bool open_ = false;
  int pending_ = 0, looks_ = 0, blocks_ = 0;
  bool pressedThisItem_ = false, waiting_ = false;
  Clock::time_point pressed_;
};

// Stamps the first block only.
class FirstBlock final : public AudioOutput {
 public:
  Clock::time_point at{};
  bool Open(const AudioFormat& f) override {
    format_ = f;
    return true;
  }
  void Close() override {}
  bool IsOpen() const override { return true; }
  AudioFormat Format() const override { return format_; }
  bool Write(const uint8_t*, size_t) override {
    if (at == Clock::time_point{}) at = Clock::now();
    return true;
  }
  void Loop(const uint8_t*, size_t) override {}
  int TakeDone() override { return 1; }
  void Reset() override {}
  bool RealTime() const override { return true; }

 private:
  AudioFormat format_;
};

void Report(std::vector<double> us) {
  if (us.empty()) {
    std::printf("key-to-item: no figures (the voice gave no samples)\n");
    return;
  }
  if (std::getenv("ALL"))
    for (double u : us) std::printf("%.0f\n", u);
  std::sort(us.begin(), us.end());
  std::printf("key-to-item  median %8.1f us   p90 %8.1f us   (%zu keys, 10000 items)\n", us[us.size() / 2],
              us[us.size() * 9 / 10], us.size());
}

int Run() {
  const char* runsText = std::getenv("RUNS");
  const int runs = std::clamp(runsText ? std::atoi(runsText) : 200, 10, 4000);
  ::setenv("ZENTRIL_CONSOLE", "plain", 1);
  int fds[2];
  if (::pipe(fds) != 0) return 1;
  ::dup2(fds[0], 0);
  keyboard = fds[1];
  ::unsetenv("ZENTRIL_SPEECH_LOG");
  SetInputEndHandler(outOfKeys);
  StartSpeech(0, "");
  auto out = std::make_unique<TimingAudio>();
  TimingAudio* timing = out.get();
  timing->runs = runs;
  SetWaveOutput(std::move(out));

  MenuCreate(1, 1, 80, 20);
  for (int i = 1; i <= 10000; ++i) MenuAdd("arquivo " + std::to_string(i));
  try {
    MenuRun(std::getenv("START") ? std::atoi(std::getenv("START")) : 5000, true);
  } catch (const OutOfKeys&) {
    std::printf("key-to-item: an item gave fewer than two blocks; figures so far:\n");
  }
  MenuErase();
  MenuFree();
  Report(timing->us);
  // The voice alone, for comparison: Speak of two item texts to the first
  // block, without the menu.
  for (const char* text : {"arquivo 5124", "arquivo 5125"}) {
    auto plain = std::make_unique<FirstBlock>();
    FirstBlock* first = plain.get();
    SetWaveOutput(std::move(plain));
    const auto t0 = Clock::now();
    Speak(text);
    StopSpeech();
    std::printf("Speak(\"%s\") alone: %8.1f us to its first block\n", text,
                std::chrono::duration<double, std::micro>(first->at - t0).count());
  }
  DoneSpeech();
  SetWaveOutput(nullptr);
  return 0;
}

}  // namespace
}  // namespace zentril

int main() { return zentril::Run(); }
