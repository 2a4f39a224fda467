// MIDI device 0: a General MIDI synthesizer (libfluidsynth and a sound font
// from Debian) rendered into one of the program's audio outputs.
//
// The synthesizer is rendered up to the present moment before every
// message, so a note lasts exactly as long as the script held it, and by a
// timer of the event loop while anything sounds (a real sound card is kept
// a little ahead). While nothing sounds nothing is written: a wav sink
// gets the notes without the silences between them.
#include <fluidsynth.h>

#include <algorithm>
#include <array>

#include "platform/clock.h"
#include "platform/eventloop.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "services/midi.h"

namespace zentril {

namespace {

constexpr int kRate = 44100;
constexpr int kBlockFrames = 1024;
constexpr int kTickMs = 20;
constexpr int kLeadMs = 80;       // how far a sound card is kept ahead
constexpr int kMaxBehindMs = 500;  // a loop stalled longer drops what it missed

std::string SoundFont() {
  const std::string named = GetSetting("ZENTRIL", "FONTEMIDI");
  if (!named.empty()) return MapPath(named);
  for (const char* path : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
                           "/usr/share/sounds/sf2/FluidR3_GM.sf2"})
    if (ReadableFile(path)) return path;
  return {};
}

void QuietLibrary() {
  static const bool done = [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, nullptr, nullptr);
    return true;
  }();
  (void)done;
}

class SynthMidi final : public MidiOutput {
 public:
  explicit SynthMidi(std::unique_ptr<AudioOutput> audio) : audio_(std::move(audio)) {}

  ~SynthMidi() override {
    if (timer_) CancelTimer(timer_);
    if (player_) {
      fluid_player_stop(player_);
      delete_fluid_player(player_);
    }
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
    if (audio_) audio_->Close();
  }

  bool Start() {
    QuietLibrary();
    const std::string font = SoundFont();
    if (font.empty() || !audio_) return false;
    settings_ = new_fluid_settings();
    if (!settings_) return false;
    fluid_settings_setnum(settings_, "synth.sample-rate", kRate);
    fluid_settings_setnum(settings_, "synth.gain", 0.6);
    fluid_settings_setint(settings_, "synth.cpu-cores", 1);
    fluid_settings_setstr(settings_, "player.timing-source", "sample");
    synth_ = new_fluid_synth(settings_);
    if (!synth_ || fluid_synth_sfload(synth_, font.c_str(), 1) == FLUID_FAILED) return false;
    if (!audio_->Open(AudioFormat{kRate, 2, 16})) return false;
    start_ = MonotonicMs();
    timer_ = AddTimer(kTickMs, [this] { Tick(); }, true);
    return true;
  }

  void Send(uint32_t word) override {
    RenderTo(MonotonicMs());
    const int chan = static_cast<int>(word & 0x0F);
    const int data1 = static_cast<int>((word >> 8) & 0x7F);
    const int data2 = static_cast<int>((word >> 16) & 0x7F);
    switch (word & 0xF0) {
      case 0x90:
        fluid_synth_noteon(synth_, chan, data1, data2);
        break;
      case 0x80:
        fluid_synth_noteoff(synth_, chan, data1);
        break;
      case 0xC0:
        fluid_synth_program_change(synth_, chan, data1);
        break;
      default:
        break;
    }
  }

  bool PlayFile(const std::string& path) override {
    StopFile();
    if (!fluid_is_midifile(path.c_str())) return false;
    player_ = new_fluid_player(synth_);
    if (!player_ || fluid_player_add(player_, path.c_str()) != FLUID_OK) return false;
    RenderTo(MonotonicMs());
    return fluid_player_play(player_) == FLUID_OK;
  }

  bool FilePlaying() override {
    if (!player_) return false;
    RenderTo(MonotonicMs());
    return fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING;
  }

  void StopFile() override {
    if (!player_) return;
    fluid_player_stop(player_);
    delete_fluid_player(player_);
    player_ = nullptr;
    fluid_synth_all_sounds_off(synth_, -1);
    if (audio_->RealTime()) audio_->Reset();
  }

 private:
  bool Sounding() {
    return fluid_synth_get_active_voice_count(synth_) > 0 ||
           (player_ && fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING);
  }

  void Tick() {
    const bool realTime = audio_->RealTime();
    if (realTime) audio_->TakeDone();
    RenderTo(MonotonicMs() + (realTime ? kLeadMs : 0));
  }

  // Renders every frame up to the time `ms`; time that passes in silence
  // is skipped.
  void RenderTo(int64_t ms) {
    const int64_t target = (ms - start_) * kRate / 1000;
    if (target <= frames_) return;
    if (!Sounding()) {
      frames_ = target;
      return;
    }
    // A real-time device cannot take back what was missed while the loop
    // did not run: that much is rendered but not played.
    const int64_t behind = target - frames_;
    const int64_t drop = audio_->RealTime() ? std::max<int64_t>(0, behind - int64_t{kMaxBehindMs} * kRate / 1000) : 0;
    std::array<int16_t, kBlockFrames * 2> block{};
    while (frames_ < target) {
      const int n = static_cast<int>(std::min<int64_t>(kBlockFrames, target - frames_));
      fluid_synth_write_s16(synth_, n, block.data(), 0, 2, block.data(), 1, 2);
      if (behind - (target - frames_) >= drop)
        audio_->Write(reinterpret_cast<const uint8_t*>(block.data()), static_cast<size_t>(n) * 4);
      frames_ += n;
    }
  }

  std::unique_ptr<AudioOutput> audio_;
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  fluid_player_t* player_ = nullptr;
  int timer_ = 0;
  int64_t start_ = 0;
  int64_t frames_ = 0;  // rendered since start_
};

}  // namespace

std::unique_ptr<MidiOutput> MakeSynthMidi(std::unique_ptr<AudioOutput> audio) {
  auto synth = std::make_unique<SynthMidi>(std::move(audio));
  if (!synth->Start()) return nullptr;
  return synth;
}

}  // namespace zentril
