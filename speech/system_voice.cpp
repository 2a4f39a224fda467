/*
 * Speaks Portuguese through the speech service when it connects, else through the in-process
 * engine, whose samples go to the wave player's sink. Open tries the service first and records the
 * route that worked. Speak, Busy, Stop and BegunLast all branch on that route. Free functions map
 * the settings' rate and pitch onto a -100..100 scale, and then onto the engine's units. They also
 * order the Portuguese voices Brazilian first and pick one by VOZ. Close must precede a reopen;
 * Open calls it itself.
 */
#include "speech/system_voice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/espeak.h"
#include "platform/settings.h"
#include "platform/speechd.h"
#include "platform/text.h"
#include "speech/waveplayer.h"

namespace zentril {
namespace {

constexpr const char* kClientName = "zentril";
constexpr const char* kBrazilian = "pt-BR";
constexpr int kEspeakNormalRate = 175;  // words per minute at 0
constexpr int kEspeakSlowest = 80;
constexpr int kEspeakFastest = 450;
constexpr int kSapi4BasePitch = 110;  // hertz at 0

// Clamps to the shared -100..100 scale before narrowing to int.
int Scale(long value) { return static_cast<int>(std::clamp(value, -100L, 100L)); }

// Matches "pt", or "pt" followed by '-' or '_', without case: "PT_br" and "pt-BR" match, "ptx"
// does not.
bool IsPortuguese(const std::string& language) {
  return language.size() >= 2 && (language[0] | 0x20) == 'p' && (language[1] | 0x20) == 't' &&
         (language.size() == 2 || language[2] == '-' || language[2] == '_');
}

// Only looks at positions 3 and 4, so it is meaningful only for a tag that IsPortuguese already
// accepted.
bool IsBrazilian(const std::string& language) {
  if (language.size() < 5) return false;
  return (language[3] | 0x20) == 'b' && (language[4] | 0x20) == 'r';
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// An empty text or trailing characters give 0, so "2a" counts as VOZ 0. The clamp keeps the cast
// to int in range.
int NumberSetting(const std::string& text) {
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0') return 0;
  return static_cast<int>(std::clamp(n, -1000000L, 1000000L));
}

// What a failed text gives instead: the short signal of Beep, played
// directly (Beep itself would wait on this voice).
void FailureSignal() {
  // Eight steps repeated to 512 samples of 8-bit mono at 11025 Hz, about 46 ms. The last sample is
  // forced to 128, the mid level.
  static const uint8_t kSteps[8] = {128, 112, 96, 80, 64, 80, 96, 112};
  std::vector<uint8_t> samples(512);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = kSteps[i % 8];
  samples.back() = 128;
  PlayPcm(samples.data(), samples.size(), 11025, 1, 8);
}

}  // namespace

// Kind 4 splits words per minute around 175. For example, 312 gives (137*100)/275 = 49, and 100
// gives (-75*100)/95 = -78, since integer division truncates. Rate 0 or less means the voice's own
// speed.
int SystemVoiceRate(int kind, int rate) {
  if (kind == kSynthKindSapi4) {
    if (rate <= 0) return 0;  // the voice's own speed
    const long wpm = rate;
    return Scale(wpm >= kEspeakNormalRate ? (wpm - kEspeakNormalRate) * 100 / (kEspeakFastest - kEspeakNormalRate)
                                          : (wpm - kEspeakNormalRate) * 100 / (kEspeakNormalRate - kEspeakSlowest));
  }
  // Other kinds multiply by ten after clamping: 3 gives 30, and 15 is clamped to 10 and gives 100.
  return Scale(static_cast<long>(std::clamp(rate, -10, 10)) * 10);
}

int SystemVoicePitch(int kind, int pitch) {
  if (kind != kSynthKindSapi4 || pitch <= 0) return 0;
  // Hertz relative to 110: 220 gives 100 and 55 gives -50. A pitch of 0 or less, or any kind but
  // 4, leaves 0.
  return Scale((static_cast<long>(pitch) - kSapi4BasePitch) * 100 / kSapi4BasePitch);
}

// Positive values stretch toward 450 and negative ones toward 80. For example, 50 gives 175 +
// lround(137.5) = 313, and -100 gives 80.
int EspeakWordsPerMinute(int rate) {
  rate = std::clamp(rate, -100, 100);
  const int span = rate >= 0 ? kEspeakFastest - kEspeakNormalRate : kEspeakNormalRate - kEspeakSlowest;
  return kEspeakNormalRate + static_cast<int>(std::lround(rate * span / 100.0));
}

// Halving with truncation: -100 gives 0, 0 gives 50, and -3 gives 49.
int EspeakPitch(int pitch) { return 50 + std::clamp(pitch, -100, 100) / 2; }

// For ["en", "pt", "pt-BR", "PT_br"] this returns [2, 3, 1]: both Brazilian tags first, then plain
// "pt".
std::vector<size_t> PortugueseOrder(const std::vector<std::string>& languages) {
  std::vector<size_t> brazilian, others;
  for (size_t i = 0; i < languages.size(); ++i) {
    if (!IsPortuguese(languages[i])) continue;
    (IsBrazilian(languages[i]) ? brazilian : others).push_back(i);
  }
  brazilian.insert(brazilian.end(), others.begin(), others.end());
  return brazilian;
}

// VOZ 0, a negative VOZ, or VOZ 3 with only 2 voices all give 0.
size_t ChooseVoiceIndex(int voz, size_t count) {
  return voz >= 1 && static_cast<size_t>(voz) <= count ? static_cast<size_t>(voz - 1) : 0;
}

// Only kind 4 trims blanks, so "  " yields nothing and "7" becomes "7.". Other kinds pass the text
// as it is, with an empty text replaced by one blank.
std::optional<std::string> SystemVoiceText(int kind, std::string_view text) {
  if (kind != kSynthKindSapi4) return text.empty() ? std::string(" ") : std::string(text);
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::string said(text);
  if (said.size() == 1 && said[0] >= '0' && said[0] <= '9') said += '.';
  return said;
}

// The same order as Open. The service is used only when it connects and lists a Portuguese voice.
// Otherwise the engine's "pt" voices are listed, and the route stays kNone if there are none.
SystemVoiceList ListSystemVoices() {
  SystemVoiceList list;
  if (auto service = SpeechdConnection::Connect(kClientName)) {
    const std::vector<SpeechdVoice> all = service->Voices();
    std::vector<std::string> languages;
    for (const auto& v : all) languages.push_back(v.language);
    for (size_t i : PortugueseOrder(languages)) list.voices.push_back({all[i].name, all[i].language});
    if (!list.voices.empty()) {
      list.route = SystemRoute::kService;
      return list;
    }
  }
  const std::vector<EspeakVoice> all = EspeakVoices("pt");
  std::vector<std::string> languages;
  for (const auto& v : all) languages.push_back(v.language);
  for (size_t i : PortugueseOrder(languages)) list.voices.push_back({all[i].name, all[i].language});
  if (!list.voices.empty()) list.route = SystemRoute::kInProcess;
  return list;
}

SystemVoice::SystemVoice(int kind) : kind_(kind) {}

SystemVoice::~SystemVoice() = default;

// Closing first releases any earlier route, so a reopen never leaves a stale connection.
bool SystemVoice::Open(int rate, int pitch) {
  Close();
  const int voz = NumberSetting(GetSetting("SERVFALA", "VOZ"));
  return OpenService(voz, rate, pitch) || OpenInProcess(voz, rate, pitch);
}

bool SystemVoice::OpenService(int voz, int rate, int pitch) {
  auto service = SpeechdConnection::Connect(kClientName);
  if (!service) return false;
  if (voz == 0) {
    // The service's own voice for Brazilian Portuguese, the first of its
    // list, without fetching the list: that takes seconds.
    if (!service->SetLanguage(kBrazilian) && !service->SetLanguage("pt")) return false;
  } else {
    const std::vector<SpeechdVoice> all = service->Voices();
    std::vector<std::string> languages;
    for (const auto& v : all) languages.push_back(v.language);
    const std::vector<size_t> portuguese = PortugueseOrder(languages);
    if (portuguese.empty()) return false;  // a service that cannot speak Portuguese: the engine here can
    const size_t index = ChooseVoiceIndex(voz, portuguese.size());
    // index + 1 equals voz only when VOZ was within range. A fallback to the first voice therefore
    // drops the rate for the kinds other than 4.
    if (kind_ != kSynthKindSapi4 && index + 1 != static_cast<size_t>(voz)) rate = 0;
    const SpeechdVoice& chosen = all[portuguese[index]];
    service->SetLanguage(chosen.language);
    service->SetVoice(chosen.name);
    voiceName_ = chosen.name;
  }
  // Rate and pitch are sent for both branches, on the shared scale as it is.
  service->SetRate(SystemVoiceRate(kind_, rate));
  service->SetPitch(SystemVoicePitch(kind_, pitch));
  // The connection is kept only on success. Every early return drops it with the local unique_ptr.
  service_ = std::move(service);
  route_ = SystemRoute::kService;
  return true;
}

bool SystemVoice::OpenInProcess(int voz, int rate, int pitch) {
  // A rate of 0 or less means the engine is not available. The value is kept for the sink writes
  // in SpeakInProcess.
  sampleRate_ = EspeakSampleRate();
  if (sampleRate_ <= 0) return false;
  const std::vector<EspeakVoice> all = EspeakVoices("pt");
  std::vector<std::string> languages;
  for (const auto& v : all) languages.push_back(v.language);
  const std::vector<size_t> portuguese = PortugueseOrder(languages);
  if (portuguese.empty()) return false;
  const size_t index = ChooseVoiceIndex(voz, portuguese.size());
  if (kind_ != kSynthKindSapi4 && index + 1 != static_cast<size_t>(voz)) rate = 0;
  const EspeakVoice& chosen = all[portuguese[index]];
  if (!EspeakSetVoice(chosen.name)) return false;
  // Two mappings in a row. For kind 5, VELOCIDADE 5 becomes 50 and then 313 words per minute, and
  // TOM is ignored, giving 0 and then pitch 50.
  EspeakSetRatePitch(EspeakWordsPerMinute(SystemVoiceRate(kind_, rate)), EspeakPitch(SystemVoicePitch(kind_, pitch)));
  voiceName_ = chosen.name;
  route_ = SystemRoute::kInProcess;
  return true;
}

void SystemVoice::Speak(std::string_view text) {
  const std::optional<std::string> said = SystemVoiceText(kind_, text);
  if (!said) return;
  // Conversion comes after SystemVoiceText, so trimming and the added full stop work on the
  // Windows-1252 bytes.
  const std::string utf8 = Cp1252ToUtf8(*said);
  if (route_ == SystemRoute::kService) {
    if (!service_->Say(utf8)) FailureSignal();
  } else if (route_ == SystemRoute::kInProcess) {
    SpeakInProcess(utf8);
  }
}

// BeginSpeech and EndSpeech bracket the samples so the player's quick and cut modes do not apply
// to them. The callback returns the sink's answer to EspeakSpeak, which is false once a key has
// stopped playback.
void SystemVoice::SpeakInProcess(const std::string& utf8) {
  const std::shared_ptr<TtsSampleSink> sink = WaveSampleSink();
  sink->BeginSpeech();
  const bool spoken = EspeakSpeak(utf8, [&](const int16_t* samples, size_t count) {
    return sink->Write(samples, count, sampleRate_);
  });
  sink->EndSpeech();
  if (!spoken) FailureSignal();
}

bool SystemVoice::Busy(bool keyQueued) {
  if (route_ == SystemRoute::kNone) return false;
  if (keyQueued) {
    Stop();
    return false;
  }
  // The service is asked directly. The in-process route is busy while the wave player still has
  // buffers queued.
  return route_ == SystemRoute::kService ? service_->Speaking() : WaveSampleSink()->Busy();
}

void SystemVoice::Stop() {
  if (route_ == SystemRoute::kService)
    service_->Cancel();
  else if (route_ == SystemRoute::kInProcess)
    WaveSampleSink()->Stop();
}

// Does nothing when not open. Stop comes before the connection is dropped, so queued speech is
// cancelled first.
void SystemVoice::Close() {
  if (route_ == SystemRoute::kNone) return;
  Stop();
  service_.reset();
  route_ = SystemRoute::kNone;
  voiceName_.clear();
}

bool SystemVoice::BegunLast() const {
  // The in-process route counts as begun whenever it is open.
  return route_ == SystemRoute::kService ? service_->BegunLast() : route_ == SystemRoute::kInProcess;
}

}  // namespace zentril
