// There is no registry here to say where the engine's data lives, so DIR
// defaults to the belora folder of the installation root.
#include "speech/belora_synth.h"

#include "platform/paths.h"
#include "platform/settings.h"
#include "tts/tts.h"

namespace zentril {

BeloraSettings BeloraReadSettings() {
  BeloraSettings s;
  s.voice = GetSetting("BELORATTS", "MBROLA_DB");
  if (s.voice.empty()) s.voice = "br4";
  s.dir = GetSetting("BELORATTS", "DIR");
  if (s.dir.empty()) {
    std::string registered;
    if (ReadRegString("HKEY_LOCAL_MACHINE", "SOFTWARE\\TCTS\\Mbrola\\databases\\BR4\\", registered) &&
        registered.size() > 3) {
      s.dir = registered.substr(0, registered.size() - 3);
    } else {
      s.dir = "c:\\orvane\\belora\\";
    }
  }
  if (s.dir.back() != '\\' && s.dir.back() != '/') s.dir += '\\';
  s.base = GetSetting("BELORATTS", "BASE");
  if (s.base.empty()) s.base = "portug";
  return s;
}

std::string BeloraDataPath(const BeloraSettings& settings, std::string_view extension) {
  return MapPath(settings.dir + settings.base + std::string(extension));
}

double BeloraDurationFactor(int rate) { return 0.8 - rate / 15.0; }
double BeloraPitchFactor(int pitch) { return (pitch + 11) / 11.0; }

bool BeloraSynthOpen(int rate, int pitch, std::string_view outputFile) {
  BeloraSettings s = BeloraReadSettings();
  TtsSetOutputFile(outputFile);
  // A voice given as a drive path is mapped like any other path.
  std::string voice = s.voice.find('\\') != std::string::npos ? MapPath(s.voice) : s.voice;
  if (!TtsOpen(voice, BeloraDataPath(s, ".nrl"), BeloraDataPath(s, ".exc"), BeloraDataPath(s, ".abr"),
               BeloraDataPath(s, ".pro"), BeloraDataPath(s, ".dfn"))) {
    TtsClose();  // the front end closes only what opened
    return false;
  }
  TtsSetRatePitch(BeloraDurationFactor(rate), BeloraPitchFactor(pitch));
  return true;
}

bool BeloraSynthSpeak(std::string_view text) { return TtsSpeak(text); }

bool BeloraSynthBusy(bool keyQueued) {
  if (keyQueued) {
    TtsStop();
    return false;
  }
  return TtsIsSpeaking();
}

void BeloraSynthStop() { TtsStop(); }

void BeloraSynthClose() {
  TtsStop();
  TtsClose();
}

}  // namespace zentril
