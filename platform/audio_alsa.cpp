// Sound through ALSA (libasound2). The "default" device reaches PulseAudio
// or PipeWire on a desktop. The PCM is non-blocking and fed from the event
// loop: its descriptors are watched while there is something to write, and
// a block comes back as done once the device's delay shows its last frame
// was heard. Reset drops what the device holds, so a key silences at once.
#include <alsa/asoundlib.h>

#include <deque>

#include "platform/audio.h"
#include "platform/eventloop.h"

namespace zentril {
namespace {

// alsa-lib prints its complaints to stderr (a machine without a card gets
// several lines per open); a missing device is not news to the user.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsaErrors() {
  static bool done = false;
  if (!done) snd_lib_error_set_handler(QuietAlsa);
  done = true;
}

// The device's own buffer. Playback starts at the first frame and a key
// drops the buffer at once, so its size costs no latency; it only has to
// outlast the longest wait between two pumps (a Delay of 100 ms).
constexpr unsigned kLatencyUs = 500000;

class AlsaAudio final : public AudioOutput {
 public:
  AlsaAudio(std::string device, snd_pcm_t* probe) : device_(std::move(device)), pcm_(probe) {}
  ~AlsaAudio() override {
    Close();
    if (pcm_) snd_pcm_close(pcm_);
  }
  AlsaAudio(const AlsaAudio&) = delete;
  AlsaAudio& operator=(const AlsaAudio&) = delete;

  bool Open(const AudioFormat& f) override {
    if (configured_ && f == format_) return true;
    Close();
    if (!pcm_ && snd_pcm_open(&pcm_, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
      pcm_ = nullptr;
      return false;
    }
    if ((f.bits != 8 && f.bits != 16) || f.channels < 1 || f.channels > 2 ||
        snd_pcm_set_params(pcm_, f.bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE,
                           SND_PCM_ACCESS_RW_INTERLEAVED, static_cast<unsigned>(f.channels),
                           static_cast<unsigned>(f.rate), 1, kLatencyUs) < 0) {
      snd_pcm_close(pcm_);
      pcm_ = nullptr;
      return false;
    }
    // Start with the first frame: a short sound must not wait for a full
    // device buffer.
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    if (snd_pcm_sw_params_current(pcm_, sw) == 0) {
      snd_pcm_sw_params_set_start_threshold(pcm_, sw, 1);
      snd_pcm_sw_params(pcm_, sw);
    }
    format_ = f;
    configured_ = true;
    WatchDevice();
    return true;
  }

  void Close() override {
    if (!configured_) return;
    Reset();
    for (int id : watches_) UnwatchFd(id);
    watches_.clear();
    snd_pcm_close(pcm_);
    pcm_ = nullptr;
    configured_ = false;
  }

  bool IsOpen() const override { return configured_; }
  AudioFormat Format() const override { return format_; }

  bool Write(const uint8_t* data, size_t bytes) override {
    if (!configured_) return false;
    const size_t frames = bytes / static_cast<size_t>(format_.BlockAlign());
    queuedFrames_ += frames;
    blocks_.push_back({std::vector<uint8_t>(data, data + frames * format_.BlockAlign()), 0, queuedFrames_, false});
    Service();
    return !failed_;
  }

  void Loop(const uint8_t* data, size_t bytes) override {
    if (!configured_) return;
    loop_.assign(data, data + bytes - bytes % static_cast<size_t>(format_.BlockAlign()));
    Service();
  }

  int TakeDone() override {
    Service();
    const int n = done_;
    done_ = 0;
    return n;
  }

  void Reset() override {
    if (!configured_) return;
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
    for (const Block& b : blocks_)
      if (!b.loop) ++done_;
    blocks_.clear();
    loop_.clear();
    writtenFrames_ = queuedFrames_ = 0;
    EnableWatches(false);
  }

  bool RealTime() const override { return true; }

 private:
  struct Block {
    std::vector<uint8_t> data;
    size_t written;     // bytes already in the device
    uint64_t endFrame;  // frame count at the block's end
    bool loop;          // a round of the looping sound, not reported
  };

  void WatchDevice() {
    const int n = snd_pcm_poll_descriptors_count(pcm_);
    if (n <= 0) return;
    std::vector<pollfd> fds(static_cast<size_t>(n));
    snd_pcm_poll_descriptors(pcm_, fds.data(), static_cast<unsigned>(n));
    for (const pollfd& p : fds) watches_.push_back(WatchFd(p.fd, p.events, [this](short) { Service(); }));
    EnableWatches(false);
  }

  void EnableWatches(bool on) {
    for (int id : watches_) EnableWatch(id, on);
  }

  // Moves what fits into the device, then retires the blocks heard.
  void Service() {
    if (!configured_) return;
    const size_t align = static_cast<size_t>(format_.BlockAlign());
    if (blocks_.empty() && !loop_.empty()) {
      queuedFrames_ += loop_.size() / align;
      blocks_.push_back({loop_, 0, queuedFrames_, true});
    }
    for (Block& b : blocks_) {
      if (b.written == b.data.size()) continue;
      const snd_pcm_uframes_t frames = (b.data.size() - b.written) / align;
      snd_pcm_sframes_t n = snd_pcm_writei(pcm_, b.data.data() + b.written, frames);
      if (n == -EPIPE || n == -ESTRPIPE) {  // ran dry, or the machine slept
        if (snd_pcm_prepare(pcm_) < 0) failed_ = true;
        n = snd_pcm_writei(pcm_, b.data.data() + b.written, frames);
      }
      if (n == -EAGAIN) break;
      if (n < 0) {
        failed_ = true;
        break;
      }
      b.written += static_cast<size_t>(n) * align;
      writtenFrames_ += static_cast<uint64_t>(n);
      if (b.written < b.data.size()) break;
    }
    if (failed_) {
      // A device that stopped working (unplugged, server gone): what it
      // held is lost; report everything done so that nobody waits forever.
      Reset();
      failed_ = false;
    }
    uint64_t heard = writtenFrames_;
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING && snd_pcm_delay(pcm_, &delay) == 0 && delay > 0)
      heard = writtenFrames_ - std::min<uint64_t>(writtenFrames_, static_cast<uint64_t>(delay));
    while (!blocks_.empty() && blocks_.front().written == blocks_.front().data.size() &&
           blocks_.front().endFrame <= heard) {
      if (!blocks_.front().loop) ++done_;
      blocks_.pop_front();
    }
    bool pending = !loop_.empty();
    for (const Block& b : blocks_) pending = pending || b.written < b.data.size();
    EnableWatches(pending);
  }

  std::string device_;
  snd_pcm_t* pcm_;
  AudioFormat format_;
  bool configured_ = false;
  bool failed_ = false;
  std::deque<Block> blocks_;
  std::vector<uint8_t> loop_;
  std::vector<int> watches_;
  uint64_t queuedFrames_ = 0;
  uint64_t writtenFrames_ = 0;
  int done_ = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeAlsaAudio(const std::string& device) {
  SilenceAlsaErrors();
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
  return std::make_unique<AlsaAudio>(device, pcm);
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
