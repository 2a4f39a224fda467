// Latency of sound through a real sound server, measured in what the
// server plays: the sink's monitor is recorded (parec, PULSE_SERVER and an
// ALSA "default" reaching the server are set up by server.sh) and every
// sample is stamped with the time it reached us. Through the wave player,
// as the program plays a letter:
//   gap N     a 100 ms letter after N ms of silence: from the call that
//             plays it to its first sample (a key's echo, a sound after a
//             pause; the first is the output's very first sound)
//   echo      a key during a sound: the sound stopped and the letter
//             played, from the key to the letter's first sample
//   silence   a key during a sound: from the key to the last sample of it
//   dropouts  a 1.5 s tone: how many holes (1 ms or more of silence) it
//             has between its first and last sample; "loaded" the same
//             while four threads of our own spin (the machine's other
//             work comes on top)
// Median and worst of RUNS runs (default 20), in milliseconds; the figures
// include the recorder's own delay (about 5 ms).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/wav.h"
#include "speech/waveplayer.h"

namespace zentril {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 48000;  // the recording's

// The monitor, sample by sample with the time each reached us.
class Monitor {
 public:
  bool Start() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::close(fds[1]);
      ::execlp("parec", "parec", "--raw", "--format=s16le", "--rate=48000", "--channels=1",
               "--device=zsink.monitor", "--latency-msec=5", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    fd_ = fds[0];
    if (pid_ < 0) return false;
    reader_ = std::thread([this] { Read(); });
    return true;
  }
  ~Monitor() {
    if (pid_ > 0) {
      ::kill(pid_, SIGINT);
      ::waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  // The time of the first sample after `from` whose level passes `level`
  // (of 32768), or of the last such sample before `until` (last = true).
  double Find(Clock::time_point from, Clock::time_point until, int level, bool last) {
    std::lock_guard lock(mu_);
    double found = -1;
    for (size_t i = 0; i < samples_.size(); ++i) {
      if (times_[i] < from || times_[i] > until || std::abs(samples_[i]) < level) continue;
      found = std::chrono::duration<double, std::milli>(times_[i] - from).count();
      if (!last) break;
    }
    return found;
  }
  // Holes of at least `minRun` samples under `level` between the first and
  // the last sample above it in [from, until].
  int Holes(Clock::time_point from, Clock::time_point until, int level, size_t minRun) {
    std::lock_guard lock(mu_);
    size_t first = samples_.size(), last = 0;
    for (size_t i = 0; i < samples_.size(); ++i) {
      if (times_[i] < from || times_[i] > until || std::abs(samples_[i]) < level) continue;
      first = std::min(first, i);
      last = i;
    }
    if (first >= last) return -1;
    int holes = 0;
    size_t run = 0;
    for (size_t i = first; i <= last; ++i) {
      run = std::abs(samples_[i]) < level ? run + 1 : 0;
      if (run == minRun) ++holes;
    }
    return holes;
  }

 private:
  void Read() {
    std::vector<uint8_t> buf(8192);
    size_t carry = 0;  // a byte of a sample split between two reads
    while (true) {
      const ssize_t n = ::read(fd_, buf.data() + carry, buf.size() - carry);
      if (n <= 0) break;
      const auto now = Clock::now();
      const size_t bytes = carry + static_cast<size_t>(n);
      const size_t count = bytes / 2;
      std::lock_guard lock(mu_);
      for (size_t i = 0; i < count; ++i) {
        samples_.push_back(static_cast<int16_t>(static_cast<uint16_t>(buf[2 * i] | (buf[2 * i + 1] << 8))));
        times_.push_back(now - std::chrono::microseconds((count - 1 - i) * 1000000 / kRate));
      }
      carry = bytes % 2;
      if (carry) buf[0] = buf[bytes - 1];
    }
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread reader_;
  std::mutex mu_;
  std::vector<int16_t> samples_;
  std::vector<Clock::time_point> times_;
};

// A sine as the letters are recorded: 8-bit mono, 11025 per second.
std::vector<uint8_t> Sound(int ms, double level, int hertz) {
  std::vector<uint8_t> data(static_cast<size_t>(11025 * ms / 1000));
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(128 + std::lround(127 * level * std::sin(2 * M_PI * hertz * i / 11025.0)));
  return MakeWavImage({11025, 1, 8}, data.data(), data.size());
}

void WaitForEnd() {
  while (WavePlaying()) WaveNap(5);
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Figures {
  const char* name;
  std::vector<double> ms;
};

void Print(const Figures& f) {
  std::vector<double> v = f.ms;
  std::sort(v.begin(), v.end());
  if (v.empty() || v.front() < 0) {
    std::printf("%-10s %8s %8s\n", f.name, "lost", "");
    return;
  }
  std::printf("%-10s %8.1f %8.1f\n", f.name, v[v.size() / 2], v.back());
}

int Run() {
  const int runs = std::max(1, std::atoi(std::getenv("RUNS") ? std::getenv("RUNS") : "20"));
  Monitor monitor;
  if (!monitor.Start()) {
    std::fprintf(stderr, "bench_audio_server: parec did not start\n");
    return 1;
  }
  Sleep(500);
  const auto letter = Sound(100, 0.5, 1000);
  const auto quiet = Sound(3000, 0.1, 300);
  const auto loud = Sound(3000, 0.5, 300);
  PlayWavBuffer(letter);  // opens the device
  WaitForEnd();
  Sleep(300);

  std::vector<Figures> figures;
  for (int gap : {20, 300, 1500}) {
    Figures f{gap == 20 ? "gap 20" : gap == 300 ? "gap 300" : "gap 1500", {}};
    for (int i = 0; i < runs; ++i) {
      Sleep(gap);
      const auto t = Clock::now();
      PlayWavBuffer(letter);
      WaitForEnd();
      Sleep(50);
      f.ms.push_back(monitor.Find(t, t + std::chrono::seconds(2), 8000, false));
    }
    figures.push_back(f);
  }
  Figures echo{"echo", {}}, silence{"silence", {}};
  for (int i = 0; i < runs; ++i) {
    PlayWavBuffer(quiet);
    Sleep(400 + 37 * i % 100);
    auto t = Clock::now();
    WaveStop();
    PlayWavBuffer(letter);
    WaitForEnd();
    Sleep(300);
    echo.ms.push_back(monitor.Find(t, t + std::chrono::seconds(2), 8000, false));

    PlayWavBuffer(loud);
    Sleep(400 + 37 * i % 100);
    t = Clock::now();
    WaveStop();
    Sleep(400);
    silence.ms.push_back(monitor.Find(t, t + std::chrono::milliseconds(300), 600, true));
  }
  figures.push_back(echo);
  figures.push_back(silence);

  const auto tone = Sound(1500, 0.5, 300);
  for (bool loaded : {false, true}) {
    Figures f{loaded ? "loaded" : "dropouts", {}};
    std::atomic<bool> spin{loaded};
    std::vector<std::thread> spinners;
    for (int i = 0; loaded && i < 4; ++i)
      spinners.emplace_back([&spin] {
        volatile unsigned long x = 0;
        while (spin) x = x + 1;
      });
    for (int i = 0; i < std::max(3, runs / 4); ++i) {
      const auto t = Clock::now();
      PlayWavBuffer(tone);
      WaitForEnd();
      Sleep(200);
      f.ms.push_back(monitor.Holes(t, t + std::chrono::seconds(3), 600, kRate / 1000));
    }
    spin = false;
    for (auto& s : spinners) s.join();
    figures.push_back(f);
  }
  std::printf("%-10s %8s %8s\n", "what", "median", "worst");
  for (const Figures& f : figures) Print(f);
  return 0;
}

}  // namespace
}  // namespace zentril

int main() { return zentril::Run(); }
