// Sound output: what the wave player and the console's tone need from the
// machine's sound system. One AudioOutput is one stream of PCM blocks, like
// a wave-out device: blocks are queued, played in order and come back as
// "done" when heard. Nothing here blocks: a sound card is fed by a thread
// of its own, which also wakes the event loop when blocks are heard.
//
// ZENTRIL_AUDIO picks the output:
//   auto (default)  ALSA "default" ([TRADUTOR] SAIDADEAUDIO may name another
//                   device); no sound device: silence until one appears
//   null            discards everything at once
//   wav:FILE        writes every sample to a WAV file (the format of the
//                   first sound; later sounds are converted to it)
//   alsa:DEVICE     an ALSA device by name, e.g. "file:FILE=x.raw,FORMAT=raw"
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zentril {

struct AudioFormat {
  int rate = 11025;
  int channels = 1;
  int bits = 8;  // 8 (unsigned) or 16 (signed, little-endian)
  bool operator==(const AudioFormat&) const = default;
  int BlockAlign() const { return channels * bits / 8; }
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Opens (or reopens) for a format; false when the device refuses it.
  virtual bool Open(const AudioFormat& format) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual AudioFormat Format() const = 0;
  // Queues one block (copied). False when the device failed.
  virtual bool Write(const uint8_t* data, size_t bytes) = 0;
  // Plays one block over and over until Reset or Close.
  virtual void Loop(const uint8_t* data, size_t bytes) = 0;
  // Feeds the device and returns how many written blocks were heard since
  // the last call.
  virtual int TakeDone() = 0;
  // Silence at once: every queued block counts as done.
  virtual void Reset() = 0;
  // True when blocks take their playing time to come back (a sound card);
  // false for outputs that take everything at once (null, file).
  virtual bool RealTime() const = 0;
  // False for an output that throws the sound away (null); a sound card
  // or a file keeps what it is given.
  virtual bool KeepsSound() const { return true; }
};

// The output named by ZENTRIL_AUDIO (see above); `deviceName` is the device
// the settings ask for (empty: the default one).
std::unique_ptr<AudioOutput> MakeAudioOutput(std::string_view deviceName = {});
std::unique_ptr<AudioOutput> MakeNullAudio();
// Every output made for the same file writes into one WAV file.
std::unique_ptr<AudioOutput> MakeWavAudio(const std::string& path);
// Null when the device cannot be opened now, unless `keepTrying`: then a
// device missing now (no sound server yet) is looked for again at most once
// a second, silent meanwhile. A device that fails while playing (the sound
// server restarted, a headset unplugged) is always looked for again so.
std::unique_ptr<AudioOutput> MakeAlsaAudio(const std::string& device, bool keepTrying = false);

// The sound devices ALSA knows (names as ALSA takes them).
std::vector<std::string> AudioDeviceNames();

// Sample conversion used by the file output and the wave player: any of the
// supported formats to another (channels mixed or copied, 8 and 16 bits,
// linear interpolation between rates).
std::vector<uint8_t> ConvertPcm(const uint8_t* data, size_t bytes, const AudioFormat& from, const AudioFormat& to);

}  // namespace zentril
