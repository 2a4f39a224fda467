// The speech front end: the single door to speech. It picks the voices at
// start, splits texts for the built-in path into numbers, words and
// punctuation, spells, plays the recorded letters, numbers and signals, and
// stops all of it when a key is pressed; the key stays queued.
//
// Each public request is written once to the speech log (speech/speechlog.h)
// as it was before sound existed; what a request plays inside (the number
// words of a Speak, the letters of a punctuation mark) is not logged, so the
// log reads as the program's requests, not as the recordings.
//
// Two voices (speech/voice.h), chosen in this order at InitSpeech:
// - the synthesizer, when [TRADUTOR] SAPI is on and the [SERVFALA] TIPOSAPI
//   kind has one (speech/voice_kinds.h) that opens. It takes every text of
//   Speak whole and speaks in the background; the front end polls it, stops
//   it with the wave player and waits for it after opening and before
//   closing. A kind without a synthesizer, or one that fails to open,
//   leaves the built-in path.
// - the word voice of the built-in path: the diphone voice
//   (speech/diphone_voice.h), else, when no bank was made on this machine,
//   the recorded words (speech/recorded_words_voice.h). It is never absent:
//   before InitSpeech and after DoneSpeech it is the recorded words.
#include "speech/speech.h"

#include <cstdio>
#include <random>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keystatus.h"
#include "platform/paths.h"
#include "platform/power.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "speech/diphone.h"
#include "speech/diphone_voice.h"
#include "speech/numberwords.h"
#include "speech/recorded_words_voice.h"
#include "speech/speechlog.h"
#include "speech/voice.h"
#include "speech/voice_kinds.h"
#include "speech/wavefile.h"
#include "speech/waveplayer.h"

namespace zentril {
namespace {

constexpr const char* kDefaultLettersFolder = "c:\\orvane\\som\\letras";
constexpr const char* kDefaultDiphoneFolder = "c:\\orvane\\som\\difones";
constexpr const char* kDiphoneBank = "DIFONES2";
constexpr size_t kWordsBufferBytes = 30000;
// The null output takes no playing time and keeps nothing: every text would
// be made to its end at full speed, with nobody listening who could stop it
// with a key (one ESCREVE of a long list took minutes). It gets a text's
// first 4 KB (minutes of speech at any pace); the speech log still has the
// whole text. A WAV file gets everything: it was asked for.
constexpr size_t kUnheardTextBytes = 4096;
const AudioFormat kRecordedFormat{11025, 1, 8};

struct SpeechState {
  int speed = 3;
  std::string programFolder;       // recorded messages of the program
  std::string lettersFolder;       // signals whose names begin with "_"
  std::string letterSoundsFolder;  // characters, number words, telephone tones
  std::unique_ptr<Voice> synth;  // the synthesizer in use, when one opened
  // The synthesizer chosen while the word voice started: it opens on the
  // first text it must speak, so a script that never speaks never waits for
  // it (its opening is most of the start-up time).
  struct SynthChoice {
    int rate = 0;
    int pitch = 0;
    int kind = 0;
  };
  std::optional<SynthChoice> synthToOpen;
  std::unique_ptr<Voice> words;  // the word voice of the built-in path
  bool pending = false;  // handed to a synthesizer, not waited for
  bool stopRequested = false;
  // Speed-dependent values.
  int pauseStop = 250;
  int pauseComma = 150;
  int pauseColon = 200;
  int diphoneCut = 0;
  int diphoneOverlap = 0;
  int wordPause = 0;
  bool cutSpeech = false;
  bool quickPlayback = false;
  std::vector<uint8_t> click;  // WAV image
};

std::vector<uint8_t> BuildClick() {
  // Noise of 64 samples, then silence: any source of noise will do.
  std::minstd_rand noise(0x5eed);
  std::vector<uint8_t> samples(256, 128);
  for (size_t i = 0; i < 64; ++i) samples[i] = static_cast<uint8_t>(128 + noise() % 60);
  return MakeWavImage(kRecordedFormat, samples.data(), samples.size());
}

SpeechState& State() {
  static SpeechState state = [] {
    SpeechState s;
    s.click = BuildClick();
    s.words = std::make_unique<RecordedWordsVoice>(s.letterSoundsFolder);
    return s;
  }();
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
  WaveSetCutSpeech(s.cutSpeech);
  WaveSetQuickPlayback(s.quickPlayback);
  DiphoneSetTiming(s.diphoneCut, s.diphoneOverlap, s.wordPause);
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

bool KeyWaiting() { return WaveKeyWaiting(); }

// The part of a text the null output is given: whole when
// short, else cut after the last blank or line end within the bound.
std::string_view HeardPart(std::string_view text) {
  if (text.size() <= kUnheardTextBytes || WaveRealTime() || WaveKeepsSound()) return text;
  const size_t blank = text.find_last_of(" \t\r\n", kUnheardTextBytes - 1);
  return text.substr(0, blank == std::string_view::npos || blank == 0 ? kUnheardTextBytes : blank + 1);
}

// ---- voices ----------------------------------------------------------------

bool SynthBusy(Voice& synth) {
  PumpMessages();
  return synth.Busy(KeyQueued());
}

// The synthesizer of the kind, opened, once it has said whatever it says on
// opening; null when the kind has none or it did not open. It is not in use
// until the caller makes it so.
std::unique_ptr<Voice> SynthOpen(int rate, int pitch, int kind) {
  std::unique_ptr<Voice> synth = MakeSynthVoice(kind);
  if (!synth || !synth->Open(rate, pitch)) return nullptr;
  while (SynthBusy(*synth)) Delay(50);
  return synth;
}

// The synthesizer in use, opening the chosen one first; null when there is
// none (the built-in path speaks).
Voice* Synth() {
  SpeechState& s = State();
  if (s.synthToOpen) {
    const SpeechState::SynthChoice c = *s.synthToOpen;
    s.synthToOpen.reset();
    s.synth = SynthOpen(c.rate, c.pitch, c.kind);
  }
  return s.synth.get();
}

void SynthClose() {
  SpeechState& s = State();
  s.synthToOpen.reset();
  if (!s.synth) return;
  if (const int step = s.synth->CloseWaitStepMs(); step > 0)
    while (SynthBusy(*s.synth)) Delay(step);
  s.synth->Close();
  s.synth.reset();
}

// The first word voice that opens: the diphone voice, else the recorded
// words, which always do; `error` is why the diphone voice did not (0 when
// it did).
std::unique_ptr<Voice> OpenWordsVoice(int& error) {
  SpeechState& s = State();
  s.words->Close();
  auto diphones = std::make_unique<DiphoneVoice>();
  error = diphones->Open(0, 0) ? 0 : diphones->StartError();
  if (error == 0) return diphones;
  std::unique_ptr<Voice> voice = std::make_unique<RecordedWordsVoice>(s.letterSoundsFolder);
  voice->Open(0, 0);
  return voice;
}

// ---- sounds ----------------------------------------------------------------

void PlayImageAndWait(const std::vector<uint8_t>& image) {
  WaitPendingSpeech();
  PlayWavBuffer(image);
  WaitSpeech();
}

// A pause that a key cuts short. On a sound card it is time; on an output
// that takes everything at once (null, file) it is silence in the stream.
void SpeechPause(int ms) {
  if (ms <= 0) return;
  if (!WaveRealTime()) {
    if (KeyWaiting()) return;
    std::vector<uint8_t> silence(static_cast<size_t>(ms) * 11025 / 1000, 128);
    PlayPcm(silence.data(), silence.size(), 11025, 1, 8);
    WaitSpeech();
    return;
  }
  for (int i = 0; i < ms / 50; ++i)
    if (!KeyWaiting()) Delay(50);
}

void DoClick() {
  const bool cut = WaveCutSpeech();
  WaveSetCutSpeech(false);
  PlayImageAndWait(State().click);
  WaveSetCutSpeech(cut);
}

void PlayFileAndWait(const std::string& path) {
  PlayWavFile(path);
  WaitSpeech();
}

void DoPlayRecorded(std::string_view name) {
  WaitPendingSpeech();
  PlayFileAndWait(RecordedPath(name));
}

// The file that speaks a character: its own recording or "_unknown".
// Remembered per character: a message may spell hundreds of them, and
// mapping a path looks at the file system.
const std::string& CharSoundPath(uint8_t c) {
  static std::string folder;
  static std::array<std::string, 256> paths;
  const SpeechState& s = State();
  if (folder != s.letterSoundsFolder) {
    folder = s.letterSoundsFolder;
    for (auto& p : paths) p.clear();
  }
  std::string& path = paths[c];
  if (path.empty()) {
    path = MapPath(folder + "_" + std::to_string(c) + ".wav");
    if (!FileExists(path)) path = MapPath(folder + "_unknown.wav");
  }
  return path;
}

void DoSpeakChar(uint8_t c) {
  WaitPendingSpeech();
  PlayFileAndWait(CharSoundPath(c));
}

// Spells until a key is pressed; returns what was spelled.
std::string DoSpell(std::string_view text) {
  std::string spelled;
  for (char c : text) {
    if (KeyWaiting()) break;
    spelled += c;
    DoSpeakChar(static_cast<uint8_t>(c));
  }
  return spelled;
}

// Joins the recordings of the words into sounds of up to 30000 samples, so
// that a number's words follow each other without gaps.
void DoSpeakWords(std::string_view words, bool feminine) {
  const SpeechState& s = State();
  std::vector<uint8_t> buffer;
  auto flush = [&] {
    if (buffer.empty()) return;
    PlayImageAndWait(MakeWavImage(kRecordedFormat, buffer.data(), buffer.size()));
    buffer.clear();
  };
  for (const std::string& name : WordFileNames(words, feminine)) {
    const std::vector<uint8_t> samples = ReadWavSamples(MapPath(s.letterSoundsFolder + name + ".wav"), kRecordedFormat);
    if (samples.empty()) continue;
    if (buffer.size() + samples.size() > kWordsBufferBytes) flush();
    buffer.insert(buffer.end(), samples.begin(), samples.begin() + std::min(samples.size(), kWordsBufferBytes));
  }
  flush();
}

void PlayPlan(const std::vector<SpokenStep>& plan) {
  for (const SpokenStep& step : plan) {
    if (KeyWaiting()) return;
    if (step.words.empty())
      DoPlayRecorded(step.recorded);
    else
      DoSpeakWords(step.words, step.feminine);
  }
}

bool IsWordChar(unsigned char c) { return c == ' ' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

void SpeakPunctuation(std::string_view rest) {
  if (KeyWaiting()) return;
  const SpeechState& s = State();
  WaitSpeech();
  const char c = rest[0];
  DoSpeakChar(static_cast<uint8_t>(c));
  const bool blankAfter = rest.size() < 2 || rest[1] == ' ';
  switch (c) {
    case '(':
    case ')':
    case ':':
    case ';': SpeechPause(s.pauseColon); break;
    case ',':
    case '-':
      if (blankAfter) SpeechPause(s.pauseComma);
      break;
    case '.':
      if (blankAfter) SpeechPause(s.pauseStop);
      break;
    default: break;
  }
}

void BuiltInSpeak(std::string_view original) {
  SpeechState& s = State();
  std::string buffer(original);
  buffer += ' ';
  std::string_view text = buffer;
  s.stopRequested = false;
  char lastPunct = ' ';
  int repeats = 0;
  while (!s.stopRequested && !text.empty()) {
    if (KeyWaiting()) {
      StopSpeech();
      break;
    }
    while (!text.empty() && text[0] == '0') {
      DoPlayRecorded("_zero");
      text.remove_prefix(1);
    }
    if (text.empty()) break;
    const auto first = static_cast<unsigned char>(text[0]);
    if (IsDigit(first)) {
      size_t n = 0;
      bool dash = false;
      while (n < text.size() && (IsDigit(static_cast<unsigned char>(text[n])) || text[n] == '-')) {
        dash = dash || text[n] == '-';
        ++n;
      }
      const std::string_view number = text.substr(0, n);
      if (dash || n >= 7)
        DoSpell(number);
      else
        DoSpeakWords(NumberToWords(std::stoll(std::string(number))), false);
      text.remove_prefix(n);
      continue;
    }
    if (IsWordChar(first)) {
      size_t n = 0;
      while (n < text.size() && IsWordChar(static_cast<unsigned char>(text[n]))) ++n;
      const std::string_view phrase = text.substr(0, n);
      if (UpCaseAccented(phrase) == "WWW")
        DoSpell(phrase);
      else
        s.words->Speak(phrase);
      text.remove_prefix(n);
      // Hyphenated words are read as one.
      if (text.size() >= 2 && text[0] == '-' &&
          (IsWordChar(static_cast<unsigned char>(text[1])) && text[1] != ' '))
        text.remove_prefix(1);
      continue;
    }
    char c = text[0];
    if (c == lastPunct) {
      if (++repeats > 3) {
        DoClick();
        text.remove_prefix(1);  // taken as a blank
        continue;
      }
    } else {
      lastPunct = c;
      repeats = 0;
    }
    if (c == '-') {
      const char next = text.size() < 3 ? ' ' : text[1];
      if (next == ' ' || next == '-')
        SpeakPunctuation(text);
      else if (IsDigit(static_cast<unsigned char>(next)))
        DoPlayRecorded("_MENOS");
      else
        DoSpeakChar('-');
    } else if (text.substr(0, 3) == "://") {
      DoSpell(":");
    } else if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
      // nothing to say
    } else if (c == '(' || c == ')' || c == ',' || c == '.' || c == ':' || c == ';') {
      SpeakPunctuation(text);
    } else if (!KeyQueued()) {
      DoSpeakChar(static_cast<uint8_t>(c));
    }
    text.remove_prefix(1);
  }
}

}  // namespace

int InitSpeech(int speed, std::string_view programFolder) {
  SpeechState& s = State();
  OpenSpeechLog();
  SetLegacySettings(true);
  const std::string legacy = GetSetting("NAVORE", "LEGADO");
  SetLegacySettings(!legacy.empty() && (legacy[0] | 0x20) == 's');
  if (speed <= 0) speed = NumberOr(GetSetting("TRADUTOR", "VELOCIDADE"), 0);
  if (speed <= 0 || speed > 5) speed = 3;
  s.speed = speed;
  ReadSpeedSettings(s);
  WaveStart();
  s.programFolder = WithSeparator(std::string(programFolder));
  std::string letters = GetSetting("TRADUTOR", "DIRLETRAS");
  s.lettersFolder = WithSeparator(letters.empty() ? kDefaultLettersFolder : letters);
  const std::string sounds = ReadIniValue(SettingsFile(), "TRADUTOR", "dirLetras");
  s.letterSoundsFolder = sounds.empty() ? s.lettersFolder : WithSeparator(sounds);
  int error = 0;
  s.words = OpenWordsVoice(error);
  ReadSpeedSettings(s);
  s.pending = false;
  s.stopRequested = false;

  SynthClose();
  const std::string sapi = GetSetting("TRADUTOR", "SAPI");
  if (!sapi.empty() && (sapi[0] | 0x20) != 'n') {
    const int kind = NumberOr(GetSetting("SERVFALA", "TIPOSAPI"), 0);
    int rate = NumberOr(GetSetting("SERVFALA", "VELOCIDADE"), 0);
    const int pitch = NumberOr(GetSetting("SERVFALA", "TOM"), 0);
    if (kind != 4 && rate > 10) rate = 0;
    // With a word voice up, a synthesizer that will not open changes nothing
    // but who speaks: it opens when first needed. Without one, whether it
    // opens decides whether speech can start at all.
    if (error == 0)
      s.synthToOpen = SpeechState::SynthChoice{rate, pitch, kind};
    else
      s.synth = SynthOpen(rate, pitch, kind);
  }
  // A synthesizer that speaks leaves the word voice unused: nothing is mute.
  return s.synth ? 0 : error;
}

std::string SpeechBankName() {
  std::string folder = GetSetting("TRADUTOR", "DIRDIFONES");
  if (folder.empty()) folder = kDefaultDiphoneFolder;
  // Where it is on this machine, which tells more than the Windows form.
  const std::string path = MapPath(WithSeparator(folder) + kDiphoneBank);
  return LooksLikeUtf8(path) ? Utf8ToCp1252(path) : path;
}

void DoneSpeech() {
  SpeechState& s = State();
  WaitSpeech();
  StopSpeech();
  SynthClose();
  s.words->Close();
  s.words = std::make_unique<RecordedWordsVoice>(s.letterSoundsFolder);
}

void Speak(std::string_view text) {
  SpeechState& s = State();
  s.stopRequested = false;
  if (AllBlank(text)) return;
  LogSpeech("speak", text);
  text = HeardPart(text);
  if (Voice* synth = Synth()) {
    WaitSpeech();
    if (!KeyQueued()) {
      synth->Speak(text);
      s.pending = true;
    }
    return;
  }
  BuiltInSpeak(text);
}

void Spell(std::string_view text) {
  const std::string spelled = DoSpell(text);
  if (!spelled.empty()) LogSpeech("spell", spelled);
}

void SpeakChar(uint8_t c) {
  WaitPendingSpeech();
  LogSpeechChar(c);
  DoSpeakChar(c);
}

void PlayRecorded(std::string_view name) {
  WaitPendingSpeech();
  LogSpeech("recorded", name);
  DoPlayRecorded(name);
}

bool RecordedExists(std::string_view name) { return FileExists(MapPath(RecordedPath(name))); }

bool SpeechBusy() {
  if (KeyWaiting()) {
    StopSpeech();
    return false;
  }
  const SpeechState& s = State();
  if (s.synth) return WavePlaying() || SynthBusy(*s.synth);
  return WavePlaying();
}

bool SynthInUse() { return Synth() != nullptr; }

void WaitSpeech() {
  while (SpeechBusy()) WaveNap(10);
}

void WaitPendingSpeech() {
  SpeechState& s = State();
  if (!s.pending) return;
  WaitSpeech();
  s.pending = false;
}

void StopSpeech() {
  SpeechState& s = State();
  WaveStop();
  s.stopRequested = true;
  if (s.synth) s.synth->Stop();
}

void Beep() {
  WaitPendingSpeech();
  DiscardTypeAhead();
  LogSpeechSignal("beep");
  static const uint8_t kSteps[8] = {128, 112, 96, 80, 64, 80, 96, 112};
  std::vector<uint8_t> samples(512);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = kSteps[i % 8];
  samples.back() = 128;
  PlayImageAndWait(MakeWavImage(kRecordedFormat, samples.data(), samples.size()));
}

void Click() {
  WaitPendingSpeech();
  LogSpeechSignal("click");
  DoClick();
}

void PlayWaveFile(std::string_view path) {
  WaitPendingSpeech();
  LogSpeech("wave", path);
  PlayFileAndWait(std::string(path));
}

void FlushKeys() { DiscardTypeAhead(); }

void PlayDtmf(std::string_view text) {
  const SpeechState& s = State();
  const bool quick = WaveQuickPlayback();
  WaveSetQuickPlayback(false);
  for (char ch : UpCaseAccented(text)) {
    if (ch == ',') {
      SpeechPause(1000);
    } else if (ch == '#' || ch == '*' || (ch >= '0' && ch <= '9')) {
      PlayWaveFile(s.letterSoundsFolder + "dtmf_" + (ch == '*' ? 'X' : ch) + ".wav");
      WaitSpeech();
      SpeechPause(100);
    }
  }
  WaveSetQuickPlayback(quick);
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
  WaitPendingSpeech();
  LogSpeech("speak", text);
  PlayPlan(TimePlan(t.hour, t.minute));
}

void SpeakDate() {
  const DateParts d = GetDate();
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", d.day, d.month, d.year);
  WaitPendingSpeech();
  LogSpeech("speak", text);
  PlayPlan(DatePlan(d.day, d.month, d.year, d.dayOfWeek));
}

void PlayWaveAndWait(const std::vector<uint8_t>& image) { PlayImageAndWait(image); }

std::string SpeechProgramFolder() { return State().programFolder; }

int SpeechSpeed() { return State().speed; }

}  // namespace zentril
