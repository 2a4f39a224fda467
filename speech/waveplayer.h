// The wave player every sound goes through: recorded files, sounds built in
// memory, and the samples of the Portuguese engine. It streams PCM to the
// audio output in a ring of 16 buffers of 8192 bytes; a buffer counts as
// queued until the output reports it heard. A queued key stops playing at
// the next buffer. Quick playback plays 1.5 times as fast; cut speech
// shortens mono speech by dropping every other pitch period.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"
#include "tts/tts.h"

namespace zentril {

inline constexpr int kWaveBuffers = 16;
inline constexpr size_t kWaveBufferBytes = 8192;

// Reads [TRADUTOR] SAIDADEAUDIO; the output itself is made at the first sound.
void WaveStart();
// Replaces the audio output (tests, benchmarks); null goes back to the one
// ZENTRIL_AUDIO names.
void SetWaveOutput(std::unique_ptr<AudioOutput> output);

// 0 played (or stopped by a key), -1 not playable, else the device's error.
// Waits for the end.
int PlayWavFile(std::string_view name);
// Plays a WAV image held in memory; does not wait. False when refused.
bool PlayWavBuffer(const std::vector<uint8_t>& image);
int PlayPcm(const uint8_t* data, size_t length, int rate, int channels, int bits);
// Pumps; a queued key (or nothing left) stops; whether buffers are queued.
bool WavePlaying();
void WaveStop();
// Buffers handed to the output and not yet heard.
int WaveQueued();
// Whether the output takes its playing time (a sound card).
bool WaveRealTime();
// Whether the output keeps the sound (a sound card or a file, not null).
bool WaveKeepsSound();

void WaveSetQuickPlayback(bool on);
void WaveSetCutSpeech(bool on);
bool WaveQuickPlayback();
bool WaveCutSpeech();

// The names of the sound devices, in order.
std::vector<std::string> WaveDeviceList();

// Where the Portuguese engine hands its samples in play mode.
std::shared_ptr<TtsSampleSink> WaveSampleSink();

// Cut speech on 8-bit mono samples (in place): of each two pitch periods
// one is dropped; pieces under 1000 samples stay as they are.
void ShortenSpeech(std::vector<uint8_t>& samples, int rate);

// Whether a key waits (pumping the console first). While a sound card is
// playing, a key typed into scripted input counts too: it is moved into the
// key queue, where it stays for the next read.
bool WaveKeyWaiting();
// Waits at most `ms` for the output or the input, then collects the
// buffers heard.
void WaveNap(int ms);

}  // namespace zentril
