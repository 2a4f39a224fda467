// The queued count changes only here, on the one thread: +1 when a buffer
// is written, -n when the output says n were heard (TakeDone, asked while
// pumping). WaveStop resets the output, which hands every buffer back at
// once, so the key that stops a sound silences it within one buffer.
#include "speech/waveplayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/eventloop.h"
#include "platform/keystatus.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "speech/wavefile.h"

namespace zentril {
namespace {

// Used by WritePiece while every buffer is still queued.
constexpr int kWritePieceTries = 40;  // x 50 ms: a piece waits about 2 s for a buffer
constexpr int kDeviceError = 2;       // the output refused the format

// The single player state. `quick` raises the rate, `cut` shortens mono speech to 8 bits, and
// `stoppedByKey` records that a key ended playback, so the sink can report it.
struct Player {
  std::unique_ptr<AudioOutput> out;
  std::string deviceName;
  int queued = 0;
  bool quick = false;
  bool cut = false;
  bool stoppedByKey = false;
};

Player& P() {
  static Player player;
  return player;
}

// The output is made on first use for the device that WaveStart chose.
AudioOutput& Out() {
  Player& p = P();
  if (!p.out) p.out = MakeAudioOutput(p.deviceName);
  return *p.out;
}

// Never goes below 0, even if the output reports more buffers done than were counted.
void Collect() {
  Player& p = P();
  if (p.out) p.queued = std::max(0, p.queued - p.out->TakeDone());
}

int64_t NowMs() { return MonotonicMs(); }

// A new format waits for queued buffers to finish, or for a key to stop them, before the output is
// closed and reopened.
bool EnsureOpen(const AudioFormat& f) {
  AudioOutput& out = Out();
  if (out.IsOpen() && out.Format() == f) return true;
  if (out.IsOpen()) {
    while (WavePlaying()) WaveNap(10);
    out.Close();
  }
  return out.Open(f);
}

// One piece into the next buffer of the ring.
void WritePiece(std::vector<uint8_t> piece, const AudioFormat& f) {
  Player& p = P();
  // Pumping messages while waiting lets the output hand buffers back.
  for (int i = 0; i < kWritePieceTries && p.queued >= kWaveBuffers; ++i) {
    PumpMessages();
    WaveNap(50);
  }
  if (p.queued >= kWaveBuffers) return;  // the device is stuck: the piece is dropped
  if (f.bits == 8 && f.channels == 1) {
    // Short pieces are padded, and a piece that ends a sound ends on the
    // mid level, so nothing clicks.
    if (piece.size() < 256) piece.resize(256, 128);
    // A full buffer is left alone, since more of the same sound follows it.
    if (piece.size() != kWaveBufferBytes) piece.back() = 128;
  }
  if (piece.empty()) return;
  // Counted only when the write succeeds, so `queued` matches what the output holds.
  if (p.out->Write(piece.data(), piece.size())) ++p.queued;
}

// Takes the high byte of each little-endian 16-bit sample and shifts it from signed to unsigned.
// Sample 0 becomes 128, 256 becomes 129, and -32768 becomes 0.
std::vector<uint8_t> To8Bit(const uint8_t* data, size_t length) {
  std::vector<uint8_t> out(length / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(data[2 * i + 1] + 128);
  return out;
}

// Position of the largest distance from 128 within the window, the first one on ties. An empty
// window gives `from`, clamped to the last index.
size_t LoudestIn(const std::vector<uint8_t>& s, size_t from, size_t count) {
  size_t best = std::min(from, s.size() - 1);
  int loudest = -1;
  for (size_t i = from; i < from + count && i < s.size(); ++i) {
    const int v = std::abs(s[i] - 128);
    if (v > loudest) {
      loudest = v;
      best = i;
    }
  }
  return best;
}

class PlayerSink final : public TtsSampleSink {
 public:
  // Saves the player's modes and turns them off, then clears the key flag so earlier stops do not
  // cut this speech short.
  void BeginSpeech() override {
    savedQuick_ = P().quick;
    savedCut_ = P().cut;
    P().quick = P().cut = false;
    P().stoppedByKey = false;
  }
  void EndSpeech() override {
    P().quick = savedQuick_;
    P().cut = savedCut_;
  }
  // Each sample becomes little-endian bytes for PlayPcm. Writing stops at once when a key stopped
  // earlier samples.
  bool Write(const int16_t* samples, size_t count, int sampleRate) override {
    if (P().stoppedByKey) return false;
    std::vector<uint8_t> bytes(count * 2);
    for (size_t i = 0; i < count; ++i) {
      const auto u = static_cast<uint16_t>(samples[i]);
      bytes[2 * i] = static_cast<uint8_t>(u & 0xFF);
      bytes[2 * i + 1] = static_cast<uint8_t>(u >> 8);
    }
    PlayPcm(bytes.data(), bytes.size(), sampleRate, 1, 16);
    // False when a key stopped playback during this write, which tells the engine's callback to
    // stop.
    return !P().stoppedByKey;
  }
  void Stop() override { WaveStop(); }
  bool Busy() override { return WavePlaying(); }

 private:
  bool savedQuick_ = false;
  bool savedCut_ = false;
};

}  // namespace

// The device is found by upper-case ASCII comparison of the converted setting against each name,
// keeping the first match. An empty setting or no match selects the name "". A changed device, or
// no output yet, closes the old one and resets the count.
void WaveStart() {
  Player& p = P();
  std::string wanted = GetSetting("TRADUTOR", "SAIDADEAUDIO");
  std::string device;
  if (!wanted.empty()) {
    // ALSA's names are UTF-8; the setting is compared in upper case.
    auto upper = [](std::string t) {
      for (char& c : t)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      return t;
    };
    const std::string key = upper(Cp1252ToUtf8(wanted));
    for (const std::string& name : WaveDeviceList())
      if (device.empty() && upper(name) == key) device = name;
  }
  if (device != p.deviceName || !p.out) {
    if (p.out) {
      WaveStop();
      p.out->Close();
    }
    p.deviceName = device;
    p.out.reset();  // made again at the next sound
    p.queued = 0;
  }
}

// Replaces the output, closing the old one, and forgets its queued buffers.
void SetWaveOutput(std::unique_ptr<AudioOutput> output) {
  Player& p = P();
  if (p.out) p.out->Close();
  p.out = std::move(output);
  p.queued = 0;
  p.stoppedByKey = false;
}

bool WaveKeyWaiting() {
  if (KeyQueued()) return true;
  Player& p = P();
  // While a real-time output still has buffers queued, the key state is read directly instead of
  // pumping messages.
  if (p.out && p.out->RealTime() && p.queued > 0) return KeyPressed();
  PumpMessages();
  return KeyQueued();
}

// Sleeps until the deadline, ending early when RunEvents reports an event, then collects finished
// buffers.
void WaveNap(int ms) {
  const int64_t until = NowMs() + ms;
  for (int64_t left = ms; left > 0; left = until - NowMs()) {
    if (RunEvents(static_cast<int>(left))) break;
    // RunEvents returns at once when nothing is watched: sleep instead.
    const int64_t rest = until - NowMs();
    if (rest > 0) SleepMs(rest);
  }
  Collect();
}

// Returns -1 for a format it refuses and kDeviceError when the output will not open. Otherwise it
// returns 0, including when a key stopped the sound.
int PlayPcm(const uint8_t* data, size_t length, int rate, int channels, int bits) {
  Player& p = P();
  if (channels < 1 || channels > 2 || (bits != 8 && bits != 16) || rate <= 0) return -1;
  // Quick playback plays the same samples 1.5 times faster: 11025 Hz becomes lround(16537.5) =
  // 16538.
  if (p.quick) rate = static_cast<int>(std::lround(rate * 1.5));
  // Shortening only applies to mono, and its output is always 8-bit.
  const bool cut = p.cut && channels == 1;
  const AudioFormat f{rate, channels, cut ? 8 : bits};
  if (!EnsureOpen(f)) return kDeviceError;
  const size_t align = static_cast<size_t>(channels * bits / 8);
  // A partial last frame is dropped before splitting into pieces.
  length -= length % align;
  while (length > 0) {
    Collect();
    // Waits for a free buffer. A key stops everything and reports success.
    while (p.queued >= kWaveBuffers) {
      if (WaveKeyWaiting()) {
        p.stoppedByKey = true;
        WaveStop();
        return 0;
      }
      WaveNap(10);
    }
    if (WaveKeyWaiting()) {
      p.stoppedByKey = true;
      WaveStop();
      break;
    }
    const size_t n = std::min(length, kWaveBufferBytes);
    std::vector<uint8_t> piece;
    if (cut) {
      // When cutting, a 16-bit piece is halved to 8 bits before periods are removed, so the buffer
      // written is shorter than n.
      piece = bits == 16 ? To8Bit(data, n) : std::vector<uint8_t>(data, data + n);
      ShortenSpeech(piece, rate);
    } else {
      piece.assign(data, data + n);
    }
    WritePiece(std::move(piece), f);
    data += n;
    length -= n;
  }
  return 0;
}

bool PlayWavBuffer(const std::vector<uint8_t>& image) {
  const auto info = ParseWavImage(image.data(), image.size());
  if (!info) return false;
  PlayPcm(image.data() + info->dataOffset, static_cast<size_t>(info->dataBytes), info->format.rate,
          info->format.channels, info->format.bits);
  return true;
}

int PlayWavFile(std::string_view name) {
  Player& p = P();
  if (WaveKeyWaiting()) {
    WaveStop();
    return 0;
  }
  const std::string path = MapPath(name);
  // Under cut speech, a prerecorded short version in the folder's rapido/ is preferred. `cut` is
  // cleared during that call so the recording is neither cut again nor looked up again.
  if (p.cut) {
    // A folder may hold a shortened recording of the same name in rapido/.
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string quick = ResolveCaseInsensitive(folder + "rapido/" + path.substr(slash + 1));
    if (FileExists(quick)) {
      p.cut = false;
      const int r = PlayWavFile(quick);
      p.cut = true;
      return r;
    }
  }
  WavFileReader reader;
  if (!reader.Open(path)) return -1;
  const AudioFormat f = reader.Info().format;
  int result = 0;
  while (reader.Remaining() > 0) {
    // No tail under 257 bytes: it would be padded into a click.
    const uint64_t left = reader.Remaining();
    // For example, with 8300 bytes left, 7936 are read and 364 remain for the next piece.
    const size_t piece = left > 8192 && left < 8448 ? 7936 : kWaveBufferBytes;
    const std::vector<uint8_t> data = reader.Read(piece);
    if (data.empty()) break;
    result = PlayPcm(data.data(), data.size(), f.rate, f.channels, f.bits);
    // Stops on a device error or a key. The loop below still waits for what was queued.
    if (result != 0 || KeyQueued()) break;
  }
  while (WavePlaying()) WaveNap(10);
  return result;
}

// A key stops playback, and an empty queue also resets the output. Either way the answer is
// whether buffers remain.
bool WavePlaying() {
  Player& p = P();
  Collect();
  if (WaveKeyWaiting()) {
    p.stoppedByKey = true;
    WaveStop();
  } else if (p.queued == 0) {
    WaveStop();
  }
  return p.queued > 0;
}

void WaveStop() {
  Player& p = P();
  // The output is reset only when something is queued. Messages are pumped regardless.
  if (p.out && p.out->IsOpen() && p.queued > 0) {
    p.out->Reset();
    Collect();
    p.queued = 0;
  }
  PumpMessages();
}

int WaveQueued() { return P().queued; }
bool WaveRealTime() { return Out().RealTime(); }

bool WaveKeepsSound() { return Out().KeepsSound(); }

void WaveSetQuickPlayback(bool on) { P().quick = on; }
void WaveSetCutSpeech(bool on) { P().cut = on; }
bool WaveQuickPlayback() { return P().quick; }
bool WaveCutSpeech() { return P().cut; }

std::vector<std::string> WaveDeviceList() { return AudioDeviceNames(); }

// One sink shared by every caller, made on first use.
std::shared_ptr<TtsSampleSink> WaveSampleSink() {
  static auto sink = std::make_shared<PlayerSink>();
  return sink;
}

// Drops alternate pitch periods, using the loudest sample near each period as its mark. The start
// up to the first mark is kept. Then, from each mark, the next period (read to p1) is skipped and
// the one after it (p1 to p2) is copied down. At 11025 Hz the first mark is sought in samples 200
// to 330, and marks lie 80 to 130 samples apart. Other rates use four times these spans. Fewer
// than 1000 samples are left as they are.
void ShortenSpeech(std::vector<uint8_t>& s, int rate) {
  const size_t n = s.size();
  if (n < 1000) return;
  const bool base = rate == 11025;
  const size_t start = base ? 200 : 800, least = base ? 80 : 320, range = base ? 50 : 200;
  size_t out = LoudestIn(s, start, range + least + 1);
  size_t read = out;
  while (n > 2 * (range + least) && read < n - 2 * (range + least)) {
    const size_t p1 = LoudestIn(s, read + least, range + 1);
    const size_t p2 = LoudestIn(s, p1 + least, range + 1);
    if (p2 <= p1) break;
    std::copy(s.begin() + static_cast<ptrdiff_t>(p1), s.begin() + static_cast<ptrdiff_t>(p2),
              s.begin() + static_cast<ptrdiff_t>(out));
    out += p2 - p1;
    read = p2;
  }
  // Finish the period under way, up to where it comes back near the middle.
  while (read < n && out < n && std::abs(s[out] - 128) > 20) s[out++] = s[read++];
  s.resize(out);
}

}  // namespace zentril
