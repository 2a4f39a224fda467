// The diphone synthesizer. Units are read on demand from the data file into
// one output buffer (a WAV header and up to 64000 bytes), which is played
// whenever it would overflow and at the end. A unit the bank lacks is made
// from smaller ones (its last vowel apart, CIRC and TIL undone), and a short
// one becomes a little noise so that a gap is still heard.
#include "speech/diphone.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <random>
#include <vector>

#include "platform/audio.h"
#include "platform/keystatus.h"
#include "platform/paths.h"
#include "platform/readfile.h"
#include "platform/settings.h"
#include "speech/speech.h"
#include "speech/wavefile.h"
#include "tts/difone_bank.h"
#include "tts/difone_units.h"
#include "tts/translator.h"

namespace zentril {
namespace {

// The buffer size includes the header, so the samples themselves get kOutputBytes - kHeaderBytes,
// that is 63956 bytes.
constexpr size_t kOutputBytes = 64000;
constexpr size_t kHeaderBytes = 44;
constexpr const char* kBankName = "DIFONES2";
constexpr const char* kDefaultDiphoneFolder = "c:\\orvane\\som\\difones";
constexpr const char* kDefaultLettersFolder = "c:\\orvane\\som\\letras";
const AudioFormat kBankFormat{kDiphoneSampleRate, 1, 8};

// One process-wide instance, reached through State(), is shared by DiphoneStart, DiphoneDone,
// SpeakDiphones and the unit helpers.
struct DiphoneState {
  bool started = false;
  std::string letterSounds;  // mapped, with a final "/"
  std::vector<DiphoneIndexEntry> index;
  std::ifstream data;
  std::vector<uint8_t> samples;  // what waits to be played (after the header)
  bool stopped = false;
  // cut, leastLength and wordPause are byte counts set by DiphoneSetTiming. cut trims units in
  // SendUnit, and wordPause is the default pause.
  int cut = 400;
  int leastLength = 0;
  int wordPause = 100;
  // Seeded with a constant, so the filler noise repeats the same sequence in each run.
  std::minstd_rand noise{0xd1f0};
};

DiphoneState& State() {
  static DiphoneState state;
  return state;
}

std::string MappedFolder(const std::string& setting) {
  std::string folder = MapPath(setting);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The samples are cleared before playing. A queued key, checked before and after playback, sets
// stopped, so nothing more is appended for this text.
void Flush() {
  DiphoneState& s = State();
  if (s.samples.empty()) return;
  const std::vector<uint8_t> image = MakeWavImage(kBankFormat, s.samples.data(), s.samples.size());
  s.samples.clear();
  if (KeyQueued()) {
    s.stopped = true;
    return;
  }
  PlayWaveAndWait(image);
  if (KeyQueued()) s.stopped = true;
}

void Append(const uint8_t* data, size_t n) {
  DiphoneState& s = State();
  const size_t room = kOutputBytes - kHeaderBytes;
  while (n > 0 && !s.stopped) {
    // Example: with 63900 bytes held and 100 arriving, 56 fill the buffer and are played, then the
    // other 44 start a new one. A total of exactly 63956 also plays at once.
    if (s.samples.size() + std::min(n, room) >= room) {
      // Fill what fits, so that a unit longer than the buffer goes out in pieces.
      const size_t take = std::min(n, room - s.samples.size());
      s.samples.insert(s.samples.end(), data, data + take);
      data += take;
      n -= take;
      Flush();
    } else {
      s.samples.insert(s.samples.end(), data, data + n);
      n = 0;
    }
  }
}

void AppendSilence(int count) {
  if (count <= 0) return;
  // count is rounded down to whole 100-byte blocks of value 128: 150 gives 100 bytes, and under
  // 100 gives none.
  const std::vector<uint8_t> block(100, 128);
  for (int i = 0; i < count / 100; ++i) Append(block.data(), block.size());
}

void AppendRecording(const std::string& name) {
  const std::vector<uint8_t> samples = ReadWavSamples(State().letterSounds + name + ".wav", kBankFormat);
  if (!samples.empty()) Append(samples.data(), samples.size());
}

bool EndsWith(const std::string& s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool IsVowel(char c) { return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U'; }

void SendUnit(const std::string& name, int mode, double factor) {
  DiphoneState& s = State();
  if (s.stopped) return;
  // Names beginning with '_' are recordings from the letters folder, not bank units.
  if (!name.empty() && name[0] == '_') return AppendRecording(name);
  if (const auto unit = FindDiphone(s.index, name)) {
    long length = unit->length;
    // Mode 0 or 1 on a unit longer than two characters trims cut bytes, but never below
    // leastLength unless the unit is shorter still. Example: length 1000, cut 400 and leastLength
    // 700 give 600, which is below 700, so 700 is used.
    if (mode < 2 && name.size() > 2) {
      const long cutLength = length - s.cut;
      length = cutLength < s.leastLength ? std::min<long>(length, s.leastLength) : cutLength;
    }
    const auto bytes = static_cast<long>(std::lround(static_cast<double>(std::max(length, 0L)) * factor));
    if (bytes <= 0) return;
    std::vector<uint8_t> samples(static_cast<size_t>(bytes));
    // clear() resets the end-of-file state an earlier short read left behind, without which seekg
    // and read would fail.
    s.data.clear();
    s.data.seekg(unit->offset);
    s.data.read(reinterpret_cast<char*>(samples.data()), bytes);
    // A read cut short by the end of the file keeps only the bytes that arrived.
    samples.resize(static_cast<size_t>(std::max<std::streamsize>(s.data.gcount(), 0)));
    Append(samples.data(), samples.size());
    return;
  }
  if (name.size() <= 2) {
    // A missing unit of one or two characters becomes 300 bytes of noise between 88 and 167.
    std::vector<uint8_t> noise(300);
    for (uint8_t& v : noise) v = static_cast<uint8_t>(88 + s.noise() % 80);
    return Append(noise.data(), noise.size());
  }
  const char last = name.back();
  if (IsVowel(last)) {
    // A missing unit ending in a vowel is sent as the rest at 0.9 times the factor, plus that
    // vowel as a '$' unit: TRA becomes TR and $A.
    SendUnit(name.substr(0, name.size() - 1), mode, factor * 0.9);
    SendUnit(std::string("$") + last, mode, factor);
  } else if (EndsWith(name, "CIRC") && name.size() >= 7) {
    // The last five characters, the vowel and CIRC, become their own '$' unit: TRACIRC is sent as
    // TR and $ACIRC.
    SendUnit(name.substr(0, name.size() - 5), mode, factor * 0.9);
    SendUnit("$" + name.substr(name.size() - 5), mode, factor);
  } else if (EndsWith(name, "TIL")) {
    const std::string base = name.substr(0, name.size() - 3);
    const char vowel = base.empty() ? '\0' : base.back();
    SendUnit(base + "CIRC", vowel == 'I' || vowel == 'U' ? mode : 2, factor * 0.9);
    SendUnit("$NN", 1, 0.9);
  }
}

void Play(const DiphoneEvent& e) {
  DiphoneState& s = State();
  switch (e.kind) {
    case DiphoneEvent::Kind::Unit: SendUnit(e.name, e.stressMode, e.factor); break;
    case DiphoneEvent::Kind::Recording: AppendRecording(e.name); break;
    case DiphoneEvent::Kind::Pause:
      switch (e.pause) {
        // Pause lengths are sample bytes for AppendSilence; any other pause character uses
        // wordPause.
        case '.': AppendSilence(8000); break;
        case ',': AppendSilence(4000); break;
        case ';': AppendSilence(6000); break;
        case ':': AppendSilence(8000); break;
        default: AppendSilence(s.wordPause); break;
      }
      break;
  }
}

}  // namespace

int DiphoneStart() {
  // Earlier state, the open file and loaded rules are released first, so a second start begins
  // from empty state.
  DiphoneDone();
  DiphoneState& s = State();
  std::string letters = GetSetting("TRADUTOR", "dirLetras");
  if (letters.empty()) letters = kDefaultLettersFolder;
  s.letterSounds = MappedFolder(letters);
  // Return 1 means a folder or bank file is missing; started stays false, as DiphoneDone left it.
  if (!DirectoryExists(s.letterSounds)) return 1;
  std::string folderSetting = GetSetting("TRADUTOR", "DIRDIFONES");
  if (folderSetting.empty()) folderSetting = kDefaultDiphoneFolder;
  const std::string folder = MappedFolder(folderSetting);
  if (!DirectoryExists(folder)) return 1;
  const std::string base = folder + kBankName;
  const std::optional<std::string> indexBytes = ReadFileBytes(MapPath(base + ".IND"));
  if (!indexBytes) return 1;
  s.data.open(MapPath(base + ".DIF"), std::ios::binary);
  if (!s.data) return 1;
  s.index = ParseDiphoneIndex(*indexBytes);
  // Return 2 means the rules or exceptions failed to load; DiphoneDone frees whatever did load.
  if (!DiphoneRulesLoad(MapPath(folder + "regras.rgr")) || !DiphoneExceptionsLoad(MapPath(folder + "portug.exc"))) {
    DiphoneDone();
    return 2;
  }
  // Reserved once, so appending up to the buffer size does not reallocate.
  s.samples.reserve(kOutputBytes);
  s.started = true;
  return 0;
}

void DiphoneDone() {
  DiphoneState& s = State();
  s.started = false;
  s.samples.clear();
  s.samples.shrink_to_fit();
  s.index.clear();
  if (s.data.is_open()) s.data.close();
  s.data.clear();
  DiphoneRulesFree();
  DiphoneExceptionsFree();
}

bool DiphoneStarted() { return State().started; }

void DiphoneSetTiming(int cut, int leastLength, int wordPause) {
  DiphoneState& s = State();
  s.cut = cut;
  s.leastLength = leastLength;
  s.wordPause = wordPause;
}

void SpeakDiphones(std::string_view text, bool noPauses) {
  DiphoneState& s = State();
  if (!s.started) return;
  // Each text starts with an empty buffer and stopped reset, so a key that stopped the previous
  // text does not silence this one.
  s.samples.clear();
  s.stopped = false;
  DiphoneWalk(text, !noPauses, [](const DiphoneEvent& e) {
    // Once a flush has seen a key, the remaining events are skipped.
    if (!State().stopped) Play(e);
  });
  // The last partial buffer plays only if nothing stopped speech, and anything left is then
  // dropped.
  if (!s.stopped) Flush();
  s.samples.clear();
}

}  // namespace zentril
