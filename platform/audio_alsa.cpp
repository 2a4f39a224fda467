// Sound through ALSA (libasound2). The "default" device reaches PulseAudio
// or PipeWire on a desktop.
//
// A feeder thread of our own moves the queued blocks into the device, so a
// script that computes for a while does not starve the sound. The device
// holds only a few milliseconds (kBufferUs): a sound server restarts a
// stream after a pause as soon as one period is there, so a short sound
// after a gap plays at once instead of waiting for a full buffer, and a
// stop needs no hard cut: what the device holds plays out, followed by a
// few milliseconds of the stopped sound faded to nothing, never a jump.
//
// A device that fails (the sound server restarted or went away, a headset
// unplugged) is closed, and it or a device missing at start is looked for
// again at most once a second, on the feeder thread; meanwhile blocks are
// dropped as heard, like the null output.
#include <alsa/asoundlib.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/audio.h"
#include "platform/inbox.h"

namespace zentril {
namespace {

// alsa-lib prints its complaints to stderr (a machine without a card gets
// several lines per open); a missing device is not news to the user.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsaErrors() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(QuietAlsa); });
}

constexpr unsigned kBufferUs = 30000;     // what the device holds ahead
constexpr int kFadeMs = 4;                // a stopped sound fades over this
constexpr auto kRetryEvery = std::chrono::seconds(1);
constexpr int kBusyPollMs = 5;            // retiring blocks while the device plays

using SteadyClock = std::chrono::steady_clock;

// ALSA's configuration is read once per process and cached; a desktop's
// "default" may depend on whether the sound server ran at that moment. It
// is read again before looking for a lost device, but only while no PCM of
// ours is open, and opens never run side by side.
std::mutex& OpenMutex() {
  static std::mutex m;
  return m;
}
int gOpenPcms = 0;  // under OpenMutex

snd_pcm_t* OpenPcm(const std::string& device, bool rereadConfig) {
  std::lock_guard lock(OpenMutex());
  if (rereadConfig && gOpenPcms == 0) snd_config_update_free_global();
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
  ++gOpenPcms;
  return pcm;
}

void ClosePcm(snd_pcm_t* pcm) {
  if (!pcm) return;
  std::lock_guard lock(OpenMutex());
  snd_pcm_close(pcm);
  --gOpenPcms;
}

bool Configure(snd_pcm_t* pcm, const AudioFormat& f) {
  if (snd_pcm_set_params(pcm, f.bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                         static_cast<unsigned>(f.channels), static_cast<unsigned>(f.rate), 1, kBufferUs) < 0)
    return false;
  // Start with the first frame: a short sound must not wait for a full
  // device buffer.
  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_sw_params_alloca(&sw);
  if (snd_pcm_sw_params_current(pcm, sw) == 0) {
    snd_pcm_sw_params_set_start_threshold(pcm, sw, 1);
    snd_pcm_sw_params(pcm, sw);
  }
  return true;
}

// The bytes `from` faded linearly to silence.
void FadeOut(std::vector<uint8_t>& bytes, const AudioFormat& f) {
  const size_t align = static_cast<size_t>(f.BlockAlign());
  const size_t frames = bytes.size() / align;
  for (size_t i = 0; i < frames; ++i) {
    const double gain = 1.0 - static_cast<double>(i + 1) / static_cast<double>(frames);
    for (int c = 0; c < f.channels; ++c) {
      uint8_t* p = bytes.data() + i * align + static_cast<size_t>(c) * static_cast<size_t>(f.bits / 8);
      if (f.bits == 8) {
        p[0] = static_cast<uint8_t>(128 + static_cast<int>((p[0] - 128) * gain));
      } else {
        const auto v = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
        const auto s = static_cast<uint16_t>(static_cast<int16_t>(v * gain));
        p[0] = static_cast<uint8_t>(s & 0xFF);
        p[1] = static_cast<uint8_t>(s >> 8);
      }
    }
  }
}

class AlsaAudio final : public AudioOutput {
 public:
  explicit AlsaAudio(std::string device)
      : device_(std::move(device)), wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    feeder_ = std::thread([this] { Feed(); });
  }
  ~AlsaAudio() override {
    {
      std::lock_guard lock(mu_);
      quit_ = true;
      // A program that ends right after a stop still ends with the fade.
      if (pcm_) DrainBriefly();
    }
    Wake();
    feeder_.join();
    ClosePcm(pcm_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
  }
  AlsaAudio(const AlsaAudio&) = delete;
  AlsaAudio& operator=(const AlsaAudio&) = delete;

  bool Open(const AudioFormat& f) override {
    if ((f.bits != 8 && f.bits != 16) || f.channels < 1 || f.channels > 2 || f.rate <= 0) return false;
    std::unique_lock lock(mu_);
    if (configured_ && f == format_) return true;
    DropQueue();
    if (configured_ && pcm_) {
      // Another format: the device is set up again, after what it holds.
      DrainBriefly();
      ClosePcm(pcm_);
      pcm_ = nullptr;
    }
    // The feeder opens the device, so that the threads a sound server's
    // client library starts there share its priority.
    format_ = f;
    configured_ = true;
    openAsked_ = true;
    Wake();
    opened_.wait_for(lock, std::chrono::seconds(2), [this] { return !openAsked_; });
    if (refused_) configured_ = false;
    return !refused_;  // without a device for now: silence, looked for again
  }

  void Close() override {
    std::lock_guard lock(mu_);
    if (!configured_) return;
    DropQueue();
    if (pcm_) {
      DrainBriefly();
      ClosePcm(pcm_);
      pcm_ = nullptr;
    }
    configured_ = false;
    live_ = false;
  }

  bool IsOpen() const override {
    std::lock_guard lock(mu_);
    return configured_;
  }
  AudioFormat Format() const override {
    std::lock_guard lock(mu_);
    return format_;
  }

  bool Write(const uint8_t* data, size_t bytes) override {
    std::lock_guard lock(mu_);
    if (!configured_) return false;
    if (!pcm_) {
      ++done_;  // no device now: heard at once
      return true;
    }
    const size_t align = static_cast<size_t>(format_.BlockAlign());
    blocks_.push_back({std::vector<uint8_t>(data, data + bytes - bytes % align), 0, 0, false});
    Wake();
    return true;
  }

  void Loop(const uint8_t* data, size_t bytes) override {
    std::lock_guard lock(mu_);
    if (!configured_ || !pcm_) return;
    loop_.assign(data, data + bytes - bytes % static_cast<size_t>(format_.BlockAlign()));
    Wake();
  }

  int TakeDone() override {
    std::lock_guard lock(mu_);
    const int n = done_;
    done_ = 0;
    return n;
  }

  // Every queued block counts as done at once. What is left of the sound
  // under way fades out after what the device already holds.
  void Reset() override {
    std::lock_guard lock(mu_);
    if (!configured_) return;
    if (pcm_ && snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING) {
      std::vector<uint8_t> fade = Unwritten(static_cast<size_t>(format_.rate * kFadeMs / 1000));
      FadeOut(fade, format_);
      tail_.insert(tail_.end(), fade.begin(), fade.end());
    }
    DropQueue();
    Wake();
  }

  bool RealTime() const override { return live_; }

 private:
  struct Block {
    std::vector<uint8_t> data;
    size_t written;     // bytes already in the device
    uint64_t endFrame;  // frame count at the block's end, once all written
    bool loop;          // a round of the looping sound, not reported
  };

  void Wake() {
    if (wakeFd_ < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
  }

  // Up to `frames` frames of what is queued and not yet in the device.
  std::vector<uint8_t> Unwritten(size_t frames) const {
    std::vector<uint8_t> out;
    const size_t want = frames * static_cast<size_t>(format_.BlockAlign());
    for (const Block& b : blocks_) {
      const size_t n = std::min(want - out.size(), b.data.size() - b.written);
      out.insert(out.end(), b.data.begin() + static_cast<ptrdiff_t>(b.written),
                 b.data.begin() + static_cast<ptrdiff_t>(b.written + n));
      if (out.size() == want) return out;
    }
    if (blocks_.empty() && !loop_.empty())
      out.insert(out.end(), loop_.begin(), loop_.begin() + static_cast<ptrdiff_t>(std::min(want, loop_.size())));
    return out;
  }

  void DropQueue() {
    for (const Block& b : blocks_)
      if (!b.loop) ++done_;
    blocks_.clear();
    loop_.clear();
  }

  // Lets the device play out what it holds (a few milliseconds at most)
  // before it is closed, so the end of a sound is not cut.
  void DrainBriefly() {
    snd_pcm_uframes_t buffer = 0, period = 0;
    if (snd_pcm_get_params(pcm_, &buffer, &period) < 0) return;
    const auto until = SteadyClock::now() + std::chrono::microseconds(kBufferUs * 2);
    while (!tail_.empty() && SteadyClock::now() < until) {
      WriteTail();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    while (snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING && snd_pcm_avail(pcm_) >= 0 &&
           static_cast<snd_pcm_uframes_t>(snd_pcm_avail(pcm_)) < buffer && SteadyClock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    tail_.clear();
    snd_pcm_drop(pcm_);
  }

  void AfterOpen() {
    if (refused_) ClosePcm(std::exchange(pcm_, nullptr));
    live_ = pcm_ != nullptr;
    written_ = 0;
    nextTry_ = SteadyClock::now() + kRetryEvery;
  }

  // The device stopped working: what it held is lost, and it is looked for
  // again later.
  void Lose() {
    if (!blocks_.empty()) TellMainThread();
    DropQueue();
    tail_.clear();
    ClosePcm(pcm_);
    pcm_ = nullptr;
    live_ = false;
    nextTry_ = SteadyClock::now() + kRetryEvery;
  }

  // One write, recovering from an underrun or a suspend once. Frames
  // written, 0 when full, -1 when the device is gone.
  snd_pcm_sframes_t WriteFrames(const uint8_t* data, size_t frames) {
    snd_pcm_sframes_t n = snd_pcm_writei(pcm_, data, frames);
    if (n == -EPIPE || n == -ESTRPIPE || n == -EBADFD) {
      if (snd_pcm_prepare(pcm_) < 0) return -1;
      n = snd_pcm_writei(pcm_, data, frames);
    }
    if (n == -EAGAIN) return 0;
    return n < 0 ? -1 : n;
  }

  bool WriteTail() {
    const size_t align = static_cast<size_t>(format_.BlockAlign());
    const snd_pcm_sframes_t n = WriteFrames(tail_.data(), tail_.size() / align);
    if (n < 0) return false;
    tail_.erase(tail_.begin(), tail_.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(n) * align));
    written_ += static_cast<uint64_t>(n);
    return true;
  }

  // Moves what fits into the device and retires the blocks heard. False
  // when the device failed.
  bool Service() {
    const size_t align = static_cast<size_t>(format_.BlockAlign());
    if (!tail_.empty()) {
      if (!WriteTail()) return false;
      if (!tail_.empty()) return true;
    }
    if (blocks_.empty() && !loop_.empty()) blocks_.push_back({loop_, 0, 0, true});
    for (Block& b : blocks_) {
      if (b.written < b.data.size()) {
        const snd_pcm_sframes_t n = WriteFrames(b.data.data() + b.written, (b.data.size() - b.written) / align);
        if (n < 0) return false;
        b.written += static_cast<size_t>(n) * align;
        written_ += static_cast<uint64_t>(n);
        if (b.written < b.data.size()) break;
        b.endFrame = written_;
      }
    }
    uint64_t heard = written_;
    snd_pcm_sframes_t delay = 0;
    const snd_pcm_state_t state = snd_pcm_state(pcm_);
    if (state == SND_PCM_STATE_DISCONNECTED) return false;
    if (state == SND_PCM_STATE_RUNNING && snd_pcm_delay(pcm_, &delay) == 0 && delay > 0)
      heard -= std::min<uint64_t>(written_, static_cast<uint64_t>(delay));
    bool retired = false;
    while (!blocks_.empty() && blocks_.front().written == blocks_.front().data.size() &&
           blocks_.front().endFrame <= heard) {
      if (!blocks_.front().loop) {
        ++done_;
        retired = true;
      }
      blocks_.pop_front();
    }
    if (retired) TellMainThread();
    return true;
  }

  // Ends the main thread's wait, so a sound waiting for the last to end
  // starts at once; one wake-up at a time.
  void TellMainThread() {
    if (notified_.exchange(true)) return;
    auto flag = notifiedFlag_;
    mainInbox_.GetSender().Post([flag] { flag->store(false); });
  }

  bool Pending() const { return !tail_.empty() || !blocks_.empty() || !loop_.empty(); }
  // Something waits to go into the device (else only to be heard).
  bool HasUnwritten() const {
    return !tail_.empty() || !loop_.empty() || (!blocks_.empty() && blocks_.back().written < blocks_.back().data.size());
  }

  void Feed() {
    // The device holds little, so the feeder must not wait behind a busy
    // machine's other work: the lowest real-time priority where the system
    // allows it (a desktop may not; then it runs as any thread).
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    std::vector<pollfd> fds;
    while (true) {
      int timeout = -1;
      fds.assign(1, pollfd{wakeFd_, POLLIN, 0});
      {
        std::lock_guard lock(mu_);
        if (quit_) return;
        if (openAsked_) {
          pcm_ = OpenPcm(device_, false);
          refused_ = pcm_ && !Configure(pcm_, format_);
          AfterOpen();
          openAsked_ = false;
          opened_.notify_all();
        } else if (configured_ && !pcm_ && SteadyClock::now() >= nextTry_) {
          pcm_ = OpenPcm(device_, true);
          if (pcm_ && !Configure(pcm_, format_)) ClosePcm(std::exchange(pcm_, nullptr));
          AfterOpen();
        }
        if (pcm_ && configured_ && !Service()) Lose();
        if (configured_ && !pcm_) {
          timeout = static_cast<int>(
              std::chrono::duration_cast<std::chrono::milliseconds>(nextTry_ - SteadyClock::now()).count() + 1);
          timeout = std::clamp(timeout, 0, 1000);
        } else if (pcm_ && Pending()) {
          timeout = kBusyPollMs;
          const int n = HasUnwritten() ? snd_pcm_poll_descriptors_count(pcm_) : 0;
          if (n > 0) {
            fds.resize(1 + static_cast<size_t>(n));
            snd_pcm_poll_descriptors(pcm_, fds.data() + 1, static_cast<unsigned>(n));
          }
        }
      }
      ::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout);
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t r = ::read(wakeFd_, &count, sizeof count);
    }
  }

  const std::string device_;
  mutable std::mutex mu_;
  snd_pcm_t* pcm_ = nullptr;  // null while the device is missing or lost
  bool openAsked_ = false;     // Open waits for the feeder to open
  bool refused_ = false;       // the device refused the format
  std::condition_variable opened_;
  AudioFormat format_;
  bool configured_ = false;  // opened by the caller, device or not
  std::atomic<bool> live_{false};
  bool quit_ = false;
  std::deque<Block> blocks_;
  std::vector<uint8_t> loop_;
  std::vector<uint8_t> tail_;  // the fade after a stop
  uint64_t written_ = 0;
  int done_ = 0;
  SteadyClock::time_point nextTry_{};
  int wakeFd_;
  Inbox mainInbox_;
  std::shared_ptr<std::atomic<bool>> notifiedFlag_ = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool>& notified_ = *notifiedFlag_;
  std::thread feeder_;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeAlsaAudio(const std::string& device, bool keepTrying) {
  SilenceAlsaErrors();
  if (!keepTrying) {
    snd_pcm_t* probe = OpenPcm(device, false);
    if (!probe) return nullptr;
    ClosePcm(probe);
  }
  return std::make_unique<AlsaAudio>(device);
}

std::vector<std::string> AudioDeviceNames() {
  SilenceAlsaErrors();
  std::vector<std::string> names;
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0) return names;
  for (void** h = hints; *h; ++h) {
    char* name = snd_device_name_get_hint(*h, "NAME");
    char* io = snd_device_name_get_hint(*h, "IOID");
    if (name && (!io || std::string_view(io) == "Output")) names.emplace_back(name);
    std::free(name);
    std::free(io);
  }
  snd_device_name_free_hint(hints);
  return names;
}

}  // namespace zentril
