// The engine runs in its synchronous mode: espeak_Synth makes the samples on
// the calling thread and hands them to the callback in pieces of about
// kPieceMs, so the first sound can start before the rest is made and the
// receiver can stop it between pieces. Nothing runs on a thread of ours.
#include "platform/espeak.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cstdlib>

namespace zentril {
namespace {

constexpr int kPieceMs = 50;

struct Engine {
  int rate = 0;  // 0: not started or failed
  bool tried = false;
  const EspeakSamples* receiver = nullptr;  // during EspeakSpeak only
  ~Engine() {
    if (rate > 0) espeak_Terminate();
  }
};

Engine& E() {
  static Engine engine;
  return engine;
}

int OnSamples(short* wav, int count, espeak_EVENT*) {
  const EspeakSamples* receiver = E().receiver;
  if (!receiver || !wav || count <= 0) return 0;
  return (*receiver)(reinterpret_cast<const int16_t*>(wav), static_cast<size_t>(count)) ? 0 : 1;
}

bool Started() { return EspeakSampleRate() > 0; }

}  // namespace

int EspeakSampleRate() {
  Engine& e = E();
  if (!e.tried) {
    e.tried = true;
    // Without its data the engine would end the process: it is told not to.
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, kPieceMs, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate > 0) {
      e.rate = rate;
      espeak_SetSynthCallback(OnSamples);
    }
  }
  return e.rate;
}

std::vector<EspeakVoice> EspeakVoices(const std::string& language) {
  std::vector<EspeakVoice> voices;
  if (!Started()) return voices;
  espeak_VOICE spec{};
  spec.languages = language.c_str();
  const espeak_VOICE** list = espeak_ListVoices(&spec);
  for (; list && *list; ++list) {
    const espeak_VOICE* v = *list;
    EspeakVoice voice;
    if (v->name) voice.name = v->name;
    // The list of languages is a priority byte, then the name.
    if (v->languages && v->languages[0]) voice.language = v->languages + 1;
    if (v->identifier) voice.identifier = v->identifier;
    // The "mb/" voices drive MBROLA databases that may not be installed:
    // only the engine's own voices are offered.
    if (voice.identifier.rfind("mb/", 0) == 0) continue;
    if (voice.language.compare(0, language.size(), language) == 0) voices.push_back(std::move(voice));
  }
  return voices;
}

bool EspeakSetVoice(const std::string& name) { return Started() && espeak_SetVoiceByName(name.c_str()) == EE_OK; }

void EspeakSetRatePitch(int wordsPerMinute, int pitch) {
  if (!Started()) return;
  espeak_SetParameter(espeakRATE, std::clamp(wordsPerMinute, espeakRATE_MINIMUM, espeakRATE_MAXIMUM), 0);
  espeak_SetParameter(espeakPITCH, std::clamp(pitch, 0, 100), 0);
}

bool EspeakSpeak(const std::string& text, const EspeakSamples& samples) {
  Engine& e = E();
  if (!Started()) return false;
  e.receiver = &samples;
  const espeak_ERROR r =
      espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
  e.receiver = nullptr;
  return r == EE_OK;
}

}  // namespace zentril
