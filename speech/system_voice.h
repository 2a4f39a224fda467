// The system voices: TIPOSAPI kinds 4, 54 and every kind without a voice
// of its own. They speak through the desktop's speech service when one
// runs (platform/speechd.h), else through espeak-ng inside the process
// (platform/espeak.h), whose samples go through the wave player like
// every other sound. Either way only Portuguese voices are offered,
// Brazilian ones first; [SERVFALA] VOZ picks one by number (0, or a number
// past the end: the first), and `zentril-vozes` lists them. With VOZ 0 the
// service is not asked for its list (which takes seconds): it is told the
// language, and speaks with its own voice for it, the first it lists.
//
// Rates and pitches keep the two ranges of the settings:
// - kind 4 takes VELOCIDADE in words per minute and TOM in hertz, 0 for
//   the voice's own;
// - the other kinds take VELOCIDADE from -10 to 10 and ignore TOM; a VOZ
//   out of range also drops the rate to 0.
// Both map onto one scale of -100 to 100 (0: the voice's own) that the
// service takes as it is and the in-process engine turns into its words
// per minute and pitch.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "speech/voice.h"

namespace zentril {

class SpeechdConnection;

inline constexpr int kSynthKindSapi4 = 4;

// The settings' rate and pitch on the -100..100 scale.
int SystemVoiceRate(int kind, int rate);
int SystemVoicePitch(int kind, int pitch);
// The scale's rate and pitch as espeak-ng's words per minute (80..450)
// and pitch (0..100).
int EspeakWordsPerMinute(int rate);
int EspeakPitch(int pitch);

// The positions of the Portuguese languages among `languages`, Brazilian
// ones first, each group in the given order.
std::vector<size_t> PortugueseOrder(const std::vector<std::string>& languages);
// The 0-based choice for VOZ among `count` voices: VOZ 1..count is that
// voice, anything else the first.
size_t ChooseVoiceIndex(int voz, size_t count);
// What the voice of `kind` is given for a text, or nothing to say. Kind 4
// speaks the text trimmed (nothing when empty) and a lone digit with a
// full stop after it; the others speak an empty text as a blank.
std::optional<std::string> SystemVoiceText(int kind, std::string_view text);

enum class SystemRoute { kNone, kService, kInProcess };

struct SystemVoiceEntry {
  std::string name;
  std::string language;
};

// The voices VOZ numbers (1 first) and the route they speak through.
struct SystemVoiceList {
  SystemRoute route = SystemRoute::kNone;
  std::vector<SystemVoiceEntry> voices;
};
SystemVoiceList ListSystemVoices();

class SystemVoice final : public Voice {
 public:
  explicit SystemVoice(int kind);
  ~SystemVoice() override;
  // Reads [SERVFALA] VOZ; false when neither route has a Portuguese voice.
  bool Open(int rate, int pitch) override;
  void Speak(std::string_view text) override;
  bool Busy(bool keyQueued) override;
  void Stop() override;
  void Close() override;
  // Kind 4 closes at once; the others let the last text end, looked at
  // often so that closing follows the end of speech closely.
  int CloseWaitStepMs() const override { return kind_ == kSynthKindSapi4 ? 0 : 10; }

  SystemRoute Route() const { return route_; }
  // The chosen voice's name; empty for the service's own voice (VOZ 0).
  const std::string& VoiceName() const { return voiceName_; }
  // Whether the service has begun the last text (the in-process route has
  // begun when its first samples are queued).
  bool BegunLast() const;

 private:
  bool OpenService(int voz, int rate, int pitch);
  bool OpenInProcess(int voz, int rate, int pitch);
  void SpeakInProcess(const std::string& utf8);

  int kind_;
  SystemRoute route_ = SystemRoute::kNone;
  std::string voiceName_;
  std::unique_ptr<SpeechdConnection> service_;
  int sampleRate_ = 0;
};

}  // namespace zentril
