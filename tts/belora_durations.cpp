// The gap check keeps every diphone sent to MBROLA inside the voice: where a
// pair is missing it puts a 50 ms silence or off-glide between the two, and
// only one that the voice can join on both sides.
//
// A word whose stressed vowel is its last phoneme (cafe, vem) gets both its
// stressed point and its end point on that vowel, so that the fall of a
// statement and the rise of a question are heard on oxytones too; the
// consonant before a stressed vowel keeps the word's start level. The
// declination of the prosody file lowers every point by the time spoken
// since the phrase began.
#include "tts/belora_durations.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/readfile.h"
#include "tts/belora_prosody.h"
#include "tts/belora_text.h"

namespace zentril {

namespace {

std::vector<std::string> gDiphones;  // "first-second", lower case, sorted
std::string gCurrentPhoneme;

bool IsNameChar(char c) {
  return c == '2' || c == '@' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string Key(std::string_view first, std::string_view second) {
  return BeloraLower(first) + "-" + BeloraLower(second);
}

long long Scaled(long long base, double a, double b) {
  // The small bias keeps products such as 100 x 0.6 x 100 from landing just
  // under an integer.
  return static_cast<long long>(std::floor(static_cast<double>(base) * a * b + 1e-7));
}

// The voice's voiceless phonemes: a pitch point on them is not heard.
bool IsVoiceless(std::string_view phoneme) {
  for (const char* v : {"p", "t", "k", "f", "s", "s2", "x"})
    if (phoneme == v) return true;
  return false;
}

std::string_view Unmarked(std::string_view line) {
  if (!line.empty() && line[0] == '>') line.remove_prefix(1);
  if (!line.empty() && line[0] == '\xA8') line.remove_prefix(1);
  return line;
}

// Whether the phoneme at i is voiced and only voiceless ones follow it in
// its word (the a of "casas", the o of "arroz").
bool LastVoicedOfWord(const std::vector<std::string>& phonemes, size_t i) {
  if (IsVoiceless(Unmarked(phonemes[i]))) return false;
  size_t j = i + 1;
  for (; j < phonemes.size() && !phonemes[j].empty(); ++j)
    if (!IsVoiceless(Unmarked(phonemes[j]))) return false;
  return j > i + 1;
}

// Phonemes tried as a bridge, most neutral first.
constexpr const char* kBridges[] = {"_", "y", "w", "i", "a", "e", "u", "o"};

}  // namespace

void DurFreeDiphones() { gDiphones.clear(); }

void DurLoadDiphoneText(std::string_view contents) {
  gDiphones.clear();
  for (const std::string& raw : SplitLines(contents)) {
    std::string line = BeloraTrim(raw);
    if (line.empty() || line[0] == '!' || line[0] == '*' || line[0] == ';') continue;
    size_t i = 0;
    while (i < line.size() && IsNameChar(line[i])) ++i;
    std::string first = line.substr(0, i);
    while (i < line.size() && !IsNameChar(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && IsNameChar(line[i])) ++i;
    gDiphones.push_back(Key(first, line.substr(start, i - start)));
  }
  std::sort(gDiphones.begin(), gDiphones.end());
}

bool DurLoadDiphones(const std::string& fileName) {
  const std::optional<std::string> contents = ReadFileBytes(fileName);
  if (!contents) return false;
  DurLoadDiphoneText(*contents);
  return true;
}

bool DurHasDiphone(std::string_view first, std::string_view second) {
  return std::binary_search(gDiphones.begin(), gDiphones.end(), Key(first, second));
}

int DurDiphoneCount() { return static_cast<int>(gDiphones.size()); }

void DurResetState() { gCurrentPhoneme.clear(); }

std::vector<std::string> DurMakeMbrolaLines(const std::vector<std::string>& phonemes, double durationFactor,
                                            double pitchFactor) {
  std::vector<std::string> out;
  std::string pattern = "555";
  int wordState = 0;
  int percent = 100;
  size_t markerLength = 0;
  std::string previous = "_";
  const std::array<int, 10>& levels = ProsPitchLevels();
  int basePitch = ProsBasePitch();
  const BeloraDeclination declination = ProsDeclination();
  long long phraseMs = 0;  // spoken since the last phrase boundary
  auto hertzOf = [&](char digit) -> long long {
    if (digit < '0' || digit > '9' || levels[digit - '0'] == 0) return 0;
    long long hertz = Scaled(levels[digit - '0'], pitchFactor, basePitch) / 100;
    double drop = std::min<double>(declination.maximumPercent, declination.percentPerSecond * phraseMs / 1000.0);
    return drop > 0 ? static_cast<long long>(std::floor(hertz * (100.0 - drop) / 100.0 + 1e-7)) : hertz;
  };

  for (size_t i = 0; i < phonemes.size(); ++i) {
    std::string line = phonemes[i];
    // The end point goes on the last voiced phoneme of the word, where it
    // is heard, rather than on a final s or t.
    bool lastOfWord = i + 1 == phonemes.size() || phonemes[i + 1].empty() || LastVoicedOfWord(phonemes, i);
    if (!line.empty() && line[0] == ';' && line.size() >= 5 && line[4] == '|') {
      pattern = line.substr(1, 3);
      line.erase(1, 4);
      markerLength = line.size();
      wordState = 0;
      if (markerLength == 1) phraseMs = 0;  // "[--]": a new phrase
    } else if (line.empty()) {
      percent = 100;
      gCurrentPhoneme.clear();
    } else {
      if (line[0] == '>') {
        percent = 145;
        line.erase(0, 1);
        if (!line.empty() && line[0] == '\xA8') line.erase(0, 1);
        wordState = 2;
      } else if (line[0] == '\xA8') {
        line.erase(0, 1);
        percent = 100;
      }
      long long base;
      if (!line.empty() && line[0] == '_') {
        if (line == "_") line = "_ 100";
        if (line.size() > 1 && line[1] == ' ') {
          int value = 0;
          base = BeloraParseInt(BeloraTrim(line.substr(2)), value) ? value : 100;
        } else {
          base = ProsDurationOf(line);
        }
        line = "_";
      } else {
        base = ProsDurationOf(line);
        if (wordState < 2) {
          if (markerLength > 13) base = base * 80 / 100;
          else if (markerLength > 9) base = base * 90 / 100;
        }
      }
      gCurrentPhoneme = line;
      long long duration = Scaled(base, percent, durationFactor) / 100;
      line += ' ' + std::to_string(duration);

      auto point = [&](char digit, int position) {
        if (long long hertz = hertzOf(digit); hertz > 0)
          line += ' ' + std::to_string(position) + ' ' + std::to_string(hertz);
      };
      if (wordState == 0) {
        point(pattern[0], 50);
        wordState = 1;
      } else if (wordState == 2 && lastOfWord && pattern[1] != pattern[2]) {
        // Stressed and last: the accent early in the vowel, the end after it.
        point(pattern[1], 30);
        point(pattern[2], 90);
        wordState = 4;
      } else if (wordState == 2) {
        point(pattern[1], 80);
        wordState = 3;
      } else if (wordState == 1 && i + 1 < phonemes.size() && phonemes[i + 1].starts_with(">")) {
        // The onset of the stressed syllable holds the start level, so the
        // accent rises within its own syllable, not across the whole word.
        point(pattern[0], 50);
      } else if (wordState == 3 && lastOfWord) {
        point(pattern[2], 50);
        wordState = 4;  // the end is given
      }
      phraseMs += duration;
    }

    if (!gCurrentPhoneme.empty()) {
      if (!DurHasDiphone(previous, gCurrentPhoneme)) {
        const char* bridge = nullptr;
        if (previous == "r2" && DurHasDiphone("r2", "_") && DurHasDiphone("_", gCurrentPhoneme)) {
          bridge = "_";
        } else if (DurHasDiphone(previous, "y") && DurHasDiphone("y", gCurrentPhoneme)) {
          bridge = "y";
        } else {
          for (const char* b : kBridges) {
            if (DurHasDiphone(previous, b) && DurHasDiphone(b, gCurrentPhoneme)) {
              bridge = b;
              break;
            }
          }
        }
        // With no bridge at all MBROLA is still told to skip the pair.
        out.push_back(std::string(bridge ? bridge : "_") + " 50");
      }
      previous = gCurrentPhoneme;
    }
    out.push_back(line);
  }
  return out;
}

long long DurTotalMilliseconds(const std::vector<std::string>& lines) {
  long long total = 0;
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == ';') continue;
    size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    size_t end = line.find(' ', blank + 1);
    int ms = 0;
    if (BeloraParseInt(line.substr(blank + 1, end == std::string::npos ? std::string::npos : end - blank - 1), ms))
      total += ms;
  }
  return total;
}

}  // namespace zentril
