// The speech seam. Every operation keeps its rules that do not need sound
// (which keys stop what, which folders recorded files come from, what is
// spoken for the time, the date and the battery) and reports each request
// to the speech log; no sound is made yet. The audio output, the recorded
// speech player and the synthesizers replace the insides of this file;
// callers do not change.
#include "speech/speech.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/crt.h"
#include "platform/paths.h"
#include "platform/power.h"
#include "platform/process.h"
#include "platform/text.h"
#include "speech/settings.h"
#include "speech/speechlog.h"

namespace zentril {
namespace {

constexpr const char* kDefaultLettersFolder = "c:\\orvane\\som\\letras";

struct SpeechState {
  int speed = 3;
  std::string programFolder;       // recorded messages of the program
  std::string lettersFolder;       // signals whose names begin with "_"
  std::string letterSoundsFolder;  // characters, number words, telephone tones
  bool pending = false;            // handed to a synthesizer, not waited for
  bool stopRequested = false;
  // Speed-dependent values, handed to the synthesizer and wave player.
  int pauseStop = 250;
  int pauseComma = 150;
  int pauseColon = 200;
  int diphoneCut = 0;
  int diphoneOverlap = 0;
  int wordPause = 0;
  bool cutSpeech = false;
  bool quickPlayback = false;
};

SpeechState& State() {
  static SpeechState state;
  return state;
}

bool EndsWithSeparator(std::string_view s) { return !s.empty() && (s.back() == '\\' || s.back() == '/'); }

std::string WithSeparator(std::string s) {
  if (!s.empty() && !EndsWithSeparator(s)) s += '\\';
  return s;
}

// A whole number, or `fallback` when the text is not one.
int NumberOr(std::string_view text, int fallback) {
  if (text.empty()) return fallback;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return fallback;
  long n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return fallback;
    if (n < 100000000) n = n * 10 + (text[i] - '0');
  }
  return static_cast<int>(negative ? -n : n);
}

bool OnUnlessN(const std::string& v) { return !v.empty() && (v[0] | 0x20) != 'n'; }

void ReadSpeedSettings(SpeechState& s) {
  const std::string n = std::to_string(s.speed);
  auto get = [&](const char* key) { return GetSetting("SINTETIZADOR", std::string(key) + n); };
  s.diphoneCut = NumberOr(get("CORTEFON"), 0);
  s.diphoneOverlap = NumberOr(get("SOBRAFON"), 0);
  s.wordPause = NumberOr(get("INTERPAL"), 0);
  s.cutSpeech = OnUnlessN(get("CORTAFALA"));
  s.quickPlayback = OnUnlessN(get("RAPIDINHO"));
  s.pauseStop = NumberOr(get("PAUSAPONTO"), 250);
  s.pauseComma = NumberOr(get("PAUSAVIRG"), 150);
  s.pauseColon = NumberOr(get("PAUSADOISPONTOS"), 200);
}

bool AllBlank(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

std::string RecordedPath(std::string_view name) {
  const SpeechState& s = State();
  const std::string& folder = !name.empty() && name[0] == '_' ? s.lettersFolder : s.programFolder;
  return folder + std::string(name) + ".wav";
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// A document or URL as a program argument: never taken for an option.
std::string AsArgument(std::string path) {
  if (!path.empty() && path[0] == '-') path = "./" + path;
  return path;
}

std::string CurrentFolder() {
  std::vector<char> buf(4096);
  return ::getcwd(buf.data(), buf.size()) ? std::string(buf.data()) : std::string();
}

}  // namespace

void InitSpeech(int speed, std::string_view programFolder) {
  SpeechState& s = State();
  OpenSpeechLog();
  // The magnifier band of the low-vision settings is started here once the
  // window back end exists.
  SetLegacySettings(true);
  const std::string legacy = GetSetting("NAVORE", "LEGADO");
  SetLegacySettings(!legacy.empty() && (legacy[0] | 0x20) == 's');
  if (speed <= 0) speed = NumberOr(GetSetting("TRADUTOR", "VELOCIDADE"), 0);
  if (speed <= 0 || speed > 5) speed = 3;
  s.speed = speed;
  ReadSpeedSettings(s);
  s.programFolder = WithSeparator(std::string(programFolder));
  std::string letters = GetSetting("TRADUTOR", "DIRLETRAS");
  s.lettersFolder = WithSeparator(letters.empty() ? kDefaultLettersFolder : letters);
  const std::string sounds = ReadIniValue(SettingsFile(), "TRADUTOR", "dirLetras");
  s.letterSoundsFolder = sounds.empty() ? s.lettersFolder : WithSeparator(sounds);
  s.pending = false;
  s.stopRequested = false;
}

void DoneSpeech() {
  WaitSpeech();
  StopSpeech();
}

void Speak(std::string_view text) {
  State().stopRequested = false;
  if (AllBlank(text)) return;
  LogSpeech("speak", text);
}

void Spell(std::string_view text) {
  std::string spelled;
  for (char c : text) {
    if (KeyQueued()) break;
    spelled += c;
  }
  if (!spelled.empty()) LogSpeech("spell", spelled);
}

void SpeakChar(uint8_t c) {
  WaitPendingSpeech();
  LogSpeechChar(c);
}

void PlayRecorded(std::string_view name) {
  WaitPendingSpeech();
  LogSpeech("recorded", name);
}

bool RecordedExists(std::string_view name) { return FileExists(MapPath(RecordedPath(name))); }

bool SpeechBusy() {
  // Nothing plays yet; a queued key still stops what was asked.
  if (KeyQueued()) StopSpeech();
  return false;
}

void WaitSpeech() {
  while (SpeechBusy()) PumpMessages();
}

void WaitPendingSpeech() {
  SpeechState& s = State();
  if (!s.pending) return;
  WaitSpeech();
  s.pending = false;
}

void StopSpeech() { State().stopRequested = true; }

void Beep() {
  WaitPendingSpeech();
  DiscardTypeAhead();
  LogSpeechSignal("beep");
  WaitSpeech();
}

void Click() {
  WaitPendingSpeech();
  LogSpeechSignal("click");
  WaitSpeech();
}

void PlayWaveFile(std::string_view path) {
  WaitPendingSpeech();
  LogSpeech("wave", path);
  WaitSpeech();
}

void WriteSpeak(std::string_view text) {
  WriteBuf(text);
  Speak(text);
}

void WriteLnSpeak(std::string_view text) {
  WriteSpeak(text);
  WriteBuf("\r\n");
}

uint8_t ReadKeyEcho() {
  const uint8_t key = ReadKey();
  StopSpeech();
  SpeakChar(key);
  return key;
}

void FlushKeys() { DiscardTypeAhead(); }

std::string UpCaseAccented(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z')
      ch = static_cast<char>(c - 0x20);
    else if (c >= 0xE0)
      ch = static_cast<char>(c - 0x20);
  }
  return out;
}

void PlayDtmf(std::string_view text) {
  const SpeechState& s = State();
  for (char ch : UpCaseAccented(text)) {
    if (ch == ',') {
      Delay(1000);
    } else if (ch == '#' || ch == '*' || (ch >= '0' && ch <= '9')) {
      PlayWaveFile(s.letterSoundsFolder + "dtmf_" + (ch == '*' ? 'X' : ch) + ".wav");
      WaitSpeech();
      Delay(100);
    }
  }
}

void SpeakBattery() {
  const PowerStatus p = ReadPowerStatus();
  if (!p.hasBattery)
    PlayRecorded("_SEMBAT");
  else
    Speak(std::to_string(p.percent) + "%");
  if (p.mainsOffline) PlayRecorded("_SEMENER");
}

void OpenHelp(std::string_view text) {
  if (!HaveDisplay()) return;
  const std::string folder = CurrentFolder();
  std::vector<std::string> argv;
  auto withProgram = [&](const std::string& program, const std::string& argument) {
    if (program.empty())
      argv = {"xdg-open", argument};
    else
      argv = {MapPath(program), argument};
  };
  if (StartsWithIgnoringCase(text, "http://") || StartsWithIgnoringCase(text, "https://") ||
      StartsWithIgnoringCase(text, "www.")) {
    withProgram(GetSetting("NAVORE", "PROG.HTM"), Cp1252ToUtf8(text));
  } else {
    const size_t dot = text.find('.');
    const std::string ext = dot == std::string_view::npos ? std::string() : UpCaseAccented(text.substr(dot + 1, 3));
    if (ext == "EXE" || ext == "COM") {
      argv = {AbsolutePath(MapPath(text))};
    } else {
      const std::string program = ext.empty() ? std::string() : GetSetting("NAVORE", "PROG." + ext);
      withProgram(program, AsArgument(MapPath(text)));
    }
  }
  WaitSpeech();
  SpawnDetached(argv, folder);
  WaitSpeech();
}

void SpeakTime() {
  const TimeParts t = GetTime();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", t.hour, t.minute);
  Speak(text);
}

void SpeakDate() {
  const DateParts d = GetDate();
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", d.day, d.month, d.year);
  Speak(text);
}

std::string SpeechProgramFolder() { return State().programFolder; }

int SpeechSpeed() { return State().speed; }

}  // namespace zentril
