// The outputs that need no sound card: null (everything is heard at once)
// and wav:FILE (every sample goes into one WAV file shared by all outputs of
// the program, so the console's tone and speech land in the same file).
// Also the choice of output from ZENTRIL_AUDIO, and sample conversion.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/audio.h"
#include "platform/wav.h"

namespace zentril {
namespace {

bool Supported(const AudioFormat& f) {
  return f.rate > 0 && f.rate <= 192000 && (f.channels == 1 || f.channels == 2) && (f.bits == 8 || f.bits == 16);
}

// One WAV file; the header is rewritten after every block so that the file
// is whole even when the program ends without closing it.
class WavWriter {
 public:
  explicit WavWriter(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {}
  ~WavWriter() {
    if (file_) std::fclose(file_);
  }
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool Ok() const { return file_ != nullptr; }

  void Begin(const AudioFormat& f) {
    if (haveFormat_ || !file_) return;
    format_ = f;
    haveFormat_ = true;
    WriteHeader();
  }

  void Append(const uint8_t* data, size_t bytes, const AudioFormat& from) {
    if (!file_ || !haveFormat_ || bytes == 0) return;
    std::vector<uint8_t> converted;
    if (!(from == format_)) {
      converted = ConvertPcm(data, bytes, from, format_);
      data = converted.data();
      bytes = converted.size();
    }
    if (dataBytes_ + bytes > 0x7FFFFFF0u) return;  // a WAV file ends at 2 GiB
    std::fseek(file_, 0, SEEK_END);
    std::fwrite(data, 1, bytes, file_);
    dataBytes_ += static_cast<uint32_t>(bytes);
    WriteHeader();
  }

 private:
  void WriteHeader() {
    const auto h = WavHeader(format_, dataBytes_);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(h.data(), 1, h.size(), file_);
    std::fflush(file_);
  }

  std::FILE* file_;
  AudioFormat format_;
  bool haveFormat_ = false;
  uint32_t dataBytes_ = 0;
};

std::shared_ptr<WavWriter> SharedWriter(const std::string& path) {
  static std::map<std::string, std::weak_ptr<WavWriter>> writers;
  if (auto w = writers[path].lock()) return w;
  auto w = std::make_shared<WavWriter>(path);
  writers[path] = w;
  return w;
}

// Null and file outputs: a block is heard as soon as it is written.
class InstantAudio final : public AudioOutput {
 public:
  explicit InstantAudio(std::shared_ptr<WavWriter> writer) : writer_(std::move(writer)) {}

  bool Open(const AudioFormat& format) override {
    if (!Supported(format)) return false;
    format_ = format;
    open_ = true;
    if (writer_) writer_->Begin(format);
    return true;
  }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  AudioFormat Format() const override { return format_; }
  bool Write(const uint8_t* data, size_t bytes) override {
    if (!open_) return false;
    if (writer_) writer_->Append(data, bytes, format_);
    ++done_;
    return true;
  }
  // A file gets one round of a looping sound; nothing would end it.
  void Loop(const uint8_t* data, size_t bytes) override {
    if (open_ && writer_) writer_->Append(data, bytes, format_);
  }
  int TakeDone() override {
    const int n = done_;
    done_ = 0;
    return n;
  }
  void Reset() override {}
  bool RealTime() const override { return false; }
  bool KeepsSound() const override { return writer_ != nullptr; }

 private:
  std::shared_ptr<WavWriter> writer_;
  AudioFormat format_;
  bool open_ = false;
  int done_ = 0;
};

double Sample(const uint8_t* p, int bits) {
  if (bits == 8) return (p[0] - 128) / 128.0;
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))) / 32768.0;
}

void PutSample(std::vector<uint8_t>& out, double v, int bits) {
  v = std::clamp(v, -1.0, 1.0);
  if (bits == 8) {
    out.push_back(static_cast<uint8_t>(std::clamp(std::lround(v * 128.0) + 128, 0L, 255L)));
  } else {
    const auto s = static_cast<int16_t>(std::clamp(std::lround(v * 32768.0), -32768L, 32767L));
    out.push_back(static_cast<uint8_t>(s & 0xFF));
    out.push_back(static_cast<uint8_t>((static_cast<uint16_t>(s) >> 8) & 0xFF));
  }
}

}  // namespace

std::vector<uint8_t> ConvertPcm(const uint8_t* data, size_t bytes, const AudioFormat& from, const AudioFormat& to) {
  std::vector<uint8_t> out;
  if (!Supported(from) || !Supported(to)) return out;
  const size_t inAlign = static_cast<size_t>(from.BlockAlign());
  const size_t frames = bytes / inAlign;
  if (frames == 0) return out;
  // Frames as doubles in the target's channel layout.
  auto frameAt = [&](size_t i, int ch) {
    const uint8_t* p = data + i * inAlign;
    const int step = from.bits / 8;
    if (from.channels == to.channels) return Sample(p + ch * step, from.bits);
    if (to.channels == 1) return (Sample(p, from.bits) + Sample(p + step, from.bits)) / 2;
    return Sample(p, from.bits);  // mono to stereo: both sides the same
  };
  const double ratio = static_cast<double>(from.rate) / to.rate;
  const size_t outFrames = std::max<size_t>(1, static_cast<size_t>(std::floor(frames / ratio)));
  out.reserve(outFrames * static_cast<size_t>(to.BlockAlign()));
  for (size_t j = 0; j < outFrames; ++j) {
    const double pos = j * ratio;
    const size_t i = std::min(static_cast<size_t>(pos), frames - 1);
    const size_t k = std::min(i + 1, frames - 1);
    const double t = pos - static_cast<double>(i);
    for (int ch = 0; ch < to.channels; ++ch)
      PutSample(out, frameAt(i, ch) * (1 - t) + frameAt(k, ch) * t, to.bits);
  }
  return out;
}

std::unique_ptr<AudioOutput> MakeNullAudio() { return std::make_unique<InstantAudio>(nullptr); }

std::unique_ptr<AudioOutput> MakeWavAudio(const std::string& path) {
  auto writer = SharedWriter(path);
  if (!writer->Ok()) return MakeNullAudio();
  return std::make_unique<InstantAudio>(std::move(writer));
}

std::unique_ptr<AudioOutput> MakeAudioOutput(std::string_view deviceName) {
  const char* env = std::getenv("ZENTRIL_AUDIO");
  const std::string choice = env ? env : "auto";
  if (choice == "null") return MakeNullAudio();
  if (choice.rfind("wav:", 0) == 0 && choice.size() > 4) return MakeWavAudio(choice.substr(4));
  std::string device = deviceName.empty() ? "default" : std::string(deviceName);
  if (choice.rfind("alsa:", 0) == 0 && choice.size() > 5) device = choice.substr(5);
  // No sound device now (the sound server not up yet, an unknown setting):
  // silence, without a word, until the device appears.
  return MakeAlsaAudio(device, true);
}

}  // namespace zentril
