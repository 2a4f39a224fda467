// Builds the built-in voice's diphone bank (DIFONES2.IND and .DIF) from the
// MBROLA br4 voice, beside a copy of the translator's rules and exceptions:
//
//   make_difones OUTPUT_DIR [LEXICON]
//
// writes OUTPUT_DIR/difones/. The units are those the translator asks for
// over every word of the lexicon (by default the project's shared
// pt_BR.tsv), plus every single phoneme and consonant-vowel pair, which the
// voice falls back on for words the lexicon does not hold. Each unit is
// rendered alone at a flat pitch between two short silences, the silences
// are cut off by their known length, and the samples become 8-bit unsigned
// mono at 11025 Hz with one gain for the whole bank, so units join evenly.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/readfile.h"
#include "platform/text.h"
#include "tools/common/resample.h"
#include "tts/belora_mbrola.h"
#include "tts/difone_bank.h"
#include "tts/difone_units.h"
#include "tts/translator.h"

namespace fs = std::filesystem;
using namespace zentril;

namespace {

constexpr int kInRate = kBeloraSampleRate;
constexpr int kOutRate = kDiphoneSampleRate;
constexpr int kEdgeMs = 40;   // silence before and after each unit
constexpr int kPitchHz = 190;  // flat

struct Phone {
  std::string name;  // br4 phoneme
  int ms = 0;
};

bool IsVowelLetter(char c) { return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U'; }

// The br4 phonemes of a unit name ("$" + letters, CIRC or TIL at the end).
std::vector<Phone> Phonemes(const std::string& unit) {
  std::string letters = unit.substr(1);
  bool closed = false, nasal = false;
  if (letters.size() >= 4 && letters.compare(letters.size() - 4, 4, "CIRC") == 0) {
    closed = true;
    letters.resize(letters.size() - 4);
  } else if (letters.size() >= 3 && letters.compare(letters.size() - 3, 3, "TIL") == 0) {
    nasal = true;
    letters.resize(letters.size() - 3);
  }
  std::vector<Phone> out;
  for (size_t i = 0; i < letters.size(); ++i) {
    const char c = letters[i];
    const char next = i + 1 < letters.size() ? letters[i + 1] : '\0';
    const bool vowelNext = IsVowelLetter(next);
    if (c == 'R' && next == 'R') {
      out.push_back({"rr", 80});
      ++i;
    } else if (c == 'N' && next == 'H') {
      out.push_back({"nh", 70});
      ++i;
    } else if (c == 'L' && next == 'H') {
      out.push_back({"lh", 70});
      ++i;
    } else if (c == 'N' && next == 'N') {
      out.push_back({"n", 50});
      ++i;
    } else if (IsVowelLetter(c)) {
      static const std::map<char, std::string> open = {{'A', "a"}, {'E', "ee"}, {'I', "i"}, {'O', "oo"}, {'U', "u"}};
      out.push_back({open.at(c), 120});
    } else if (c == 'W' || c == 'Y') {
      out.push_back({c == 'W' ? "w" : "y", 60});
    } else if (c == 'R') {
      out.push_back({vowelNext ? "r" : "r2", vowelNext ? 35 : 60});
    } else if (c == 'S') {
      out.push_back({vowelNext ? "s" : "s2", 90});
    } else if (c == 'C' || c == 'Q') {
      out.push_back({"k", 70});
    } else if (c == 'H') {
      continue;  // silent
    } else if (std::string_view("BDFGJKLMNPTVXZ").find(c) != std::string_view::npos) {
      out.push_back({std::string(1, static_cast<char>(c + 32)), 70});
    }
  }
  // The last vowel (and a glide after it) carries the closed or nasal mark.
  if (closed || nasal) {
    for (auto it = out.rbegin(); it != out.rend(); ++it) {
      const std::string& n = it->name;
      if (n == "a" || n == "ee" || n == "i" || n == "oo" || n == "u" || n == "e" || n == "o") {
        if (closed) {
          if (n == "ee") it->name = "e";
          if (n == "oo") it->name = "o";
        } else {
          static const std::map<std::string, std::string> nasals = {
              {"a", "an"}, {"ee", "en"}, {"e", "en"}, {"i", "in"}, {"oo", "on"}, {"o", "on"}, {"u", "un"}};
          const bool diphthong = it != out.rbegin() && (it - 1)->name == "w";
          it->name = diphthong && n == "a" ? "@" : nasals.at(n);
        }
        break;
      }
    }
  }
  return out;
}

// The pairs the voice holds; a missing pair gets a short silence between.
std::set<std::pair<std::string, std::string>> LoadPairs(const std::string& path) {
  std::set<std::pair<std::string, std::string>> pairs;
  for (const std::string& line : SplitLines(ReadFileBytes(path).value_or(""))) {
    std::istringstream fields(line);
    std::string a, b;
    if (fields >> a >> b) pairs.insert({a, b});
  }
  return pairs;
}

// Only pairs the voice holds reach MBROLA: a missing pair gets a short
// silence between when the voice has both halves of that, else a variant of
// the phoneme (coda r and s, final m) that fits, else the phoneme is left out.
std::vector<Phone> WithValidPairs(const std::vector<Phone>& phones,
                                  const std::set<std::pair<std::string, std::string>>& pairs) {
  static const std::map<std::string, std::vector<std::string>> variants = {
      {"r2", {"r", "rr"}}, {"r", {"r2", "rr"}}, {"rr", {"r", "r2"}}, {"s2", {"s"}},  {"s", {"s2"}},
      {"m", {"m2"}},       {"lh", {"l"}},       {"nh", {"n"}},       {"@", {"an"}}};
  auto has = [&](const std::string& a, const std::string& b) { return pairs.empty() || pairs.count({a, b}) > 0; };
  std::vector<Phone> out{{"_", kEdgeMs}};
  for (Phone p : phones) {
    const std::string prev = out.back().name;
    if (has(prev, p.name)) {
      out.push_back(p);
      continue;
    }
    if (prev != "_" && has(prev, "_") && has("_", p.name)) {
      out.push_back({"_", 10});
      out.push_back(p);
      continue;
    }
    auto v = variants.find(p.name);
    if (v == variants.end()) continue;
    for (const std::string& alt : v->second) {
      if (has(prev, alt)) {
        p.name = alt;
        out.push_back(p);
        break;
      }
    }
  }
  while (out.size() > 1 && !has(out.back().name, "_")) {
    auto v = variants.find(out.back().name);
    const std::string before = out[out.size() - 2].name;
    bool replaced = false;
    if (v != variants.end())
      for (const std::string& alt : v->second)
        if (has(before, alt) && has(alt, "_")) {
          out.back().name = alt;
          replaced = true;
          break;
        }
    if (!replaced) out.pop_back();
  }
  // One silence at the end: MBROLA reading a pipe stops on two in a row.
  if (out.back().name == "_" && out.size() > 1)
    out.back().ms = kEdgeMs;
  else
    out.push_back({"_", kEdgeMs});
  return out;
}

std::string SourceFile(const std::string& relative) { return std::string(ZENTRIL_SOURCE_DIR) + "/" + relative; }

int Run(const std::string& outDir, const std::string& lexicon) {
  const std::string rulesDir = SourceFile("data/difones");
  if (!DiphoneRulesLoad(rulesDir + "/regras.rgr") || !DiphoneExceptionsLoad(rulesDir + "/portug.exc")) {
    std::cerr << "make_difones: cannot read the rules in " << rulesDir << "\n";
    return 1;
  }
  const std::optional<std::string> words = ReadFileBytes(lexicon);
  if (!words) {
    std::cerr << "make_difones: cannot read the lexicon " << lexicon << "\n";
    return 1;
  }
  std::set<std::string> units;
  size_t count = 0;
  for (const std::string& line : SplitLines(*words)) {
    const std::string word = line.substr(0, line.find('\t'));
    if (word.empty()) continue;
    for (std::string& name : DiphoneUnitNames(WordsToDiphones(Utf8ToCp1252(word)))) units.insert(std::move(name));
    ++count;
  }
  const std::string vowels = "AEIOU";
  const std::vector<std::string> consonants = {"B", "D", "F", "G", "J", "K", "L", "M", "N", "P", "R",
                                               "S", "T", "V", "X", "Z", "RR", "NH", "LH"};
  for (char v : vowels) {
    units.insert(std::string("$") + v);
    units.insert(std::string("$") + v + "CIRC");
    units.insert(std::string("$") + v + "TIL");
    for (const std::string& c : consonants) units.insert("$" + c + v);
  }
  for (const std::string& c : consonants) units.insert("$" + c);
  units.insert("$NN");
  std::cout << "make_difones: " << units.size() << " units for " << count << " words\n";

  const auto pairs = LoadPairs(SourceFile("../shared/data/br4/diphones.tsv"));
  MbrolaProcess mbrola;
  if (!mbrola.Start("mbrola", MbrolaDatabasePath("br4"))) {
    std::cerr << "make_difones: MBROLA or the br4 voice is missing\n";
    return 1;
  }
  std::map<std::string, std::vector<double>> rendered;
  double peak = 0;
  for (const std::string& unit : units) {
    if (unit.size() > kDiphoneNameMax) {
      std::cerr << "make_difones: unit name too long, left out: " << unit << "\n";
      continue;
    }
    const std::vector<Phone> phones = WithValidPairs(Phonemes(unit), pairs);
    std::vector<std::string> lines;
    long long ms = 0;
    for (const Phone& p : phones) {
      lines.push_back(p.name + " " + std::to_string(p.ms) + " 0 " + std::to_string(kPitchHz) + " 100 " +
                      std::to_string(kPitchHz));
      ms += p.ms;
    }
    std::vector<int16_t> samples;
    // A unit is tried twice: the long-lived process now and then ends
    // between two units, and a fresh one renders it.
    for (int attempt = 0; attempt < 2; ++attempt) {
      samples.clear();
      const bool ok = mbrola.Synthesize(lines, ms * kInRate / 1000, [&](const int16_t* s, size_t n) {
        samples.insert(samples.end(), s, s + n);
        return true;
      });
      if (ok) break;
      std::cerr << "make_difones: MBROLA failed on " << unit << ": " << mbrola.LastError() << "\n";
      if (!mbrola.Running() && !mbrola.Start("mbrola", MbrolaDatabasePath("br4"))) return 1;
    }
    const size_t edge = static_cast<size_t>(kEdgeMs) * kInRate / 1000;
    if (samples.size() > 2 * edge)
      samples = std::vector<int16_t>(samples.begin() + static_cast<long>(edge), samples.end() - static_cast<long>(edge));
    std::vector<double> out = tools::Resample(samples, kInRate, kOutRate);
    if (out.empty()) out.assign(kOutRate / 100, 0.0);  // a unit MBROLA left silent
    for (double v : out) peak = std::max(peak, std::fabs(v));
    rendered[unit] = std::move(out);
  }
  mbrola.Close();
  const double gain = peak > 0 ? 0.9 / peak : 1.0;
  std::map<std::string, std::vector<uint8_t>> bank;
  for (const auto& [name, samples] : rendered) {
    std::vector<uint8_t>& bytes = bank[name];
    for (double v : samples) bytes.push_back(static_cast<uint8_t>(std::clamp(std::lround(v * gain * 127.0) + 128, 1L, 255L)));
  }
  const fs::path folder = fs::path(outDir) / "difones";
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::string error;
  if (!WriteDiphoneBank((folder / "DIFONES2").string(), bank, error)) {
    std::cerr << "make_difones: " << error << "\n";
    return 1;
  }
  for (const char* file : {"regras.rgr", "portug.exc"}) {
    fs::copy_file(rulesDir + "/" + file, folder / file, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      std::cerr << "make_difones: cannot copy " << file << ": " << ec.message() << "\n";
      return 1;
    }
  }
  std::cout << "make_difones: wrote " << bank.size() << " units to " << folder.string() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: make_difones OUTPUT_DIR [LEXICON]\n";
    return 2;
  }
  return Run(argv[1], argc == 3 ? argv[2] : SourceFile("../shared/data/lexicon/pt_BR.tsv"));
}
