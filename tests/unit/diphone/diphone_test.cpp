// The diphone synthesizer over a small bank made here: every unit holds one
// constant sample value, so the stream handed to the audio output reads
// back as the units played, their lengths, the pauses and the noise.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "speech/diphone.h"
#include "speech/speech.h"
#include "speech/wavefile.h"
#include "speech/waveplayer.h"
#include "tests/unit/console/console_test_util.h"
#include "tts/difone_bank.h"
#include "tts/translator.h"

namespace zentril {
namespace {

namespace fs = std::filesystem;

// Plays nothing: each Write stores a copy of its bytes in the caller's vector in order and counts
// as pending, so the test reads back the exact stream the synthesizer produced.
class StreamAudio final : public AudioOutput {
 public:
  explicit StreamAudio(std::vector<std::vector<uint8_t>>& blocks) : blocks_(blocks) {}
  bool Open(const AudioFormat& f) override {
    format_ = f;
    open_ = true;
    return true;
  }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  AudioFormat Format() const override { return format_; }
  bool Write(const uint8_t* d, size_t n) override {
    blocks_.emplace_back(d, d + n);
    ++pending_;
    return true;
  }
  void Loop(const uint8_t*, size_t) override {}
  // Hands back every write since the last call as done and resets the count to zero.
  int TakeDone() override { return std::exchange(pending_, 0); }
  void Reset() override { pending_ = 0; }
  bool RealTime() const override { return false; }

 private:
  // The vector belongs to the fixture and must outlive this output.
  std::vector<std::vector<uint8_t>>& blocks_;
  AudioFormat format_;
  bool open_ = false;
  int pending_ = 0;
};

// A run of one sample value in the output stream.
struct Span {
  int value;
  size_t length;
  bool operator==(const Span&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Span& r) { return os << r.value << "x" << r.length; }

// Each unit maps to a sample value and a length; SetUp fills the unit with that one value
// repeated, so a run of 50 lasting 1000 samples means $KA played whole.
const std::map<std::string, std::pair<uint8_t, size_t>> kUnits = {
    {"$KA", {50, 1000}}, {"$ZA", {60, 1000}},  {"$B", {70, 100}},      {"$O", {75, 200}},
    {"$K", {180, 100}},  {"$OCIRC", {190, 300}}, {"$BIG", {30, 65535}}, {"$NN", {40, 100}},
};

class DiphoneTest : public testing::ConsoleTest {
 protected:
  // Points both folders into the test's own folder; speed_ goes under [SINTETIZADOR], so a test
  // must set it before Start.
  std::string Settings() const override {
    return "[TRADUTOR]\nDIRLETRAS=" + dir_ + "/Letras\nDIRDIFONES=" + dir_ + "/Dif\n[SINTETIZADOR]\n" + speed_;
  }
  void SetUp() override {
    ConsoleTest::SetUp();
    fs::create_directories(dir_ + "/Letras");
    fs::create_directories(dir_ + "/Dif");
    std::map<std::string, std::vector<uint8_t>> units;
    for (const auto& [name, unit] : kUnits) units[name] = std::vector<uint8_t>(unit.second, unit.first);
    std::string error;
    ASSERT_TRUE(WriteDiphoneBank(dir_ + "/Dif/DIFONES2", units, error)) << error;
    // These are copied because DiphoneStart reports 2 when either file is absent, as
    // StartReportsWhatIsMissing checks.
    fs::copy_file(ZENTRIL_SOURCE_DIR "/data/difones/regras.rgr", dir_ + "/Dif/regras.rgr");
    fs::copy_file(ZENTRIL_SOURCE_DIR "/data/difones/portug.exc", dir_ + "/Dif/portug.exc");
    // Each recording is 300 samples of one value, so it is recognised by that value; for example
    // "5" reads back as a run of 12 for 300 samples.
    MakeRecording("_33", 20);
    MakeRecording("_44", 22);
    MakeRecording("_cinco", 12);
  }
  void TearDown() override {
    SetWaveOutput(nullptr);
    DiphoneDone();
    ConsoleTest::TearDown();
  }
  // The settings are written before InitSpeech reads them, and the capturing output is installed
  // before anything is spoken.
  void Start() {
    WriteSettings(Settings());
    InitSpeech(0, dir_);
    SetWaveOutput(std::make_unique<StreamAudio>(blocks_));
    ASSERT_TRUE(DiphoneStarted());
  }
  void MakeRecording(const std::string& name, uint8_t value) {
    const std::vector<uint8_t> data(300, value);
    // The recordings are 11025 Hz, mono, 8 bits, the format in which 128 is the mid value.
    const auto image = MakeWavImage({11025, 1, 8}, data.data(), data.size());
    std::ofstream(dir_ + "/Letras/" + name + ".wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  std::vector<uint8_t> Stream() const {
    std::vector<uint8_t> all;
    for (const auto& b : blocks_) all.insert(all.end(), b.begin(), b.end());
    return all;
  }
  // The stream as runs of equal values. The player ends every sound on the
  // mid value, so a lone 128 after a run counts as part of it.
  std::vector<Span> Runs() const {
    std::vector<Span> runs;
    // The first pass collapses equal neighbouring bytes, so 50,50,50,60 becomes 50x3, 60x1.
    for (uint8_t v : Stream()) {
      if (!runs.empty() && runs.back().value == v)
        ++runs.back().length;
      else
        runs.push_back({v, 1});
    }
    std::vector<Span> merged;
    for (const Span& r : runs) {
      // The second pass adds a lone 128 to the run before it and joins neighbours of equal value:
      // 50x999, 128x1, 60x600 becomes 50x1000, 60x600, and a sound split across writes joins into
      // one span.
      if (r.value == 128 && r.length == 1 && !merged.empty())
        ++merged.back().length;
      else if (!merged.empty() && merged.back().value == r.value)
        merged.back().length += r.length;
      else
        merged.push_back(r);
    }
    return merged;
  }

  std::string speed_;
  std::vector<std::vector<uint8_t>> blocks_;
};

TEST_F(DiphoneTest, StressedUnitsPlayWholeAndUnstressedOnesAreCut) {
  // With a cut of 400, the second unit of "casa" keeps 600 of its 1000 samples while the first
  // plays whole.
  speed_ = "CORTEFON3=400\n";
  Start();
  Speak("casa");
  EXPECT_EQ(Runs(), (std::vector<Span>{{50, 1000}, {60, 600}}));
  EXPECT_EQ(SpeechLog(), (std::vector<std::string>{"speak casa"}));
}

// The cut of 400 would leave 600 samples, but SOBRAFON3=700 keeps 700.
TEST_F(DiphoneTest, CutNeverGoesBelowTheLeastLength) {
  speed_ = "CORTEFON3=400\nSOBRAFON3=700\n";
  Start();
  Speak("casa");
  EXPECT_EQ(Runs(), (std::vector<Span>{{50, 1000}, {60, 700}}));
}

TEST_F(DiphoneTest, NumbersAndWordsMeetOnTheBuiltInPath) {
  Start();
  Speak("casa 5");
  EXPECT_EQ(Runs(), (std::vector<Span>{{50, 1000}, {60, 1000}, {12, 300}}));
}

TEST_F(DiphoneTest, MissingUnitsAreBuiltFromSmallerOnesOrNoise) {
  Start();
  const struct {
    const char* text;
    std::vector<Span> runs;
  } cases[] = {
      // $BO: the consonant at 0.9 of its length, then the vowel.
      {"[bO]", {{70, 90}, {75, 200}}},
      // $KOCIRC: $K at 0.9, then $OCIRC.
      {"[kO^]", {{180, 90}, {190, 300}}},
      // A punctuation token is a pause; a mark of its own is a recording.
      {"[ /_,]", {{128, 4000}}},
      {"[ /_!]", {{20, 300}}},
  };
  for (const auto& c : cases) {
    blocks_.clear();
    // With false, the comma token is 4000 samples of silence; with true, at the end of the test,
    // the same text plays the recording of value 22.
    SpeakDiphones(c.text, false);
    EXPECT_EQ(Runs(), c.runs) << c.text;
  }
  // Two characters and absent: a short noise.
  blocks_.clear();
  SpeakDiphones("[q]", false);
  const std::vector<uint8_t> noise = Stream();
  ASSERT_EQ(noise.size(), 300u);
  // The noise stays between 88 and 167, and more than 200 of its 300 samples are away from the mid
  // value, so it is not silence.
  for (uint8_t v : noise) EXPECT_TRUE(v >= 88 && v <= 167);
  EXPECT_GT(std::count_if(noise.begin(), noise.end(), [](uint8_t v) { return v != 128; }), 200);
  blocks_.clear();
  SpeakDiphones("[ /_,]", true);
  EXPECT_EQ(Runs(), (std::vector<Span>{{22, 300}})) << "no pauses: the comma's recording";
}

TEST_F(DiphoneTest, LongSoundIsPlayedInPiecesWithoutLoss) {
  Start();
  size_t images = 0;
  // Three units of 65535 samples each come out in writes of at most 64000 bytes and join back into
  // one run of 196605 samples.
  SpeakDiphones("[BIG BIG BIG]", false);
  for (const auto& b : blocks_) EXPECT_LE(b.size(), 64000u);
  images = blocks_.size();
  EXPECT_GE(images, 4u);
  EXPECT_EQ(Runs(), (std::vector<Span>{{30, 3 * 65535}}));
}

TEST_F(DiphoneTest, UnitsPastTheEndOfTheDataAreShortOrSilent) {
  // $KA points past the data file's end, $ZA runs over it.
  std::string index;
  // Lays out a 15-byte record: the name length in byte 0, the name from byte 1, the length in
  // little-endian bytes 9 and 10, and the offset in little-endian bytes 11 to 14.
  auto record = [&](const std::string& name, uint16_t length, uint32_t offset) {
    std::string r(15, '\0');
    r[0] = static_cast<char>(name.size());
    r.replace(1, name.size(), name);
    r[9] = static_cast<char>(length & 0xFF);
    r[10] = static_cast<char>(length >> 8);
    for (int k = 0; k < 4; ++k) r[static_cast<size_t>(11 + k)] = static_cast<char>((offset >> (8 * k)) & 0xFF);
    index += r;
  };
  // $KA starts far beyond the 100-byte data file, and $ZA asks for 65535 samples from offset 10,
  // where only 90 remain; those 90 are the run checked below.
  record("$KA", 1000, 0xFFFFFF00u);
  record("$ZA", 65535, 10);
  std::ofstream(dir_ + "/Dif/DIFONES2.IND", std::ios::binary | std::ios::trunc) << index;
  std::ofstream(dir_ + "/Dif/DIFONES2.DIF", std::ios::binary | std::ios::trunc) << std::string(100, '\x46');
  Start();
  Speak("casa");
  // The 90 bytes that are there (the player pads a short sound with silence).
  const std::vector<Span> runs = Runs();
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs[0], (Span{0x46, 90}));
  for (size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i].value, 128);
}

TEST_F(DiphoneTest, StartReportsWhatIsMissing) {
  Start();
  // A complete setup gives 0; a missing rules or exceptions file gives 2; a missing data file or
  // letters folder gives 1, and a failed start leaves DiphoneStarted false.
  EXPECT_EQ(DiphoneStart(), 0);
  fs::remove(dir_ + "/Dif/regras.rgr");
  EXPECT_EQ(DiphoneStart(), 2);
  EXPECT_FALSE(DiphoneStarted());
  fs::copy_file(ZENTRIL_SOURCE_DIR "/data/difones/regras.rgr", dir_ + "/Dif/regras.rgr");
  fs::remove(dir_ + "/Dif/portug.exc");
  EXPECT_EQ(DiphoneStart(), 2);
  fs::copy_file(ZENTRIL_SOURCE_DIR "/data/difones/portug.exc", dir_ + "/Dif/portug.exc");
  fs::remove(dir_ + "/Dif/DIFONES2.DIF");
  EXPECT_EQ(DiphoneStart(), 1);
  fs::remove_all(dir_ + "/Letras");
  EXPECT_EQ(DiphoneStart(), 1);
}

TEST_F(DiphoneTest, WithoutTheVoiceWordsFallBackToRecordings) {
  // Without the index the voice does not start, so "casa" has no recording and makes no sound, and
  // only "5" plays.
  fs::remove(dir_ + "/Dif/DIFONES2.IND");
  WriteSettings(Settings());
  InitSpeech(0, dir_);
  SetWaveOutput(std::make_unique<StreamAudio>(blocks_));
  EXPECT_FALSE(DiphoneStarted());
  Speak("casa 5");
  EXPECT_EQ(Runs(), (std::vector<Span>{{12, 300}}));
}

TEST_F(DiphoneTest, AfterTheEndOfSpeechWordsFallBackToRecordings) {
  MakeRecording("_casa", 33);
  Start();
  Speak("casa");
  EXPECT_EQ(Runs(), (std::vector<Span>{{50, 1000}, {60, 1000}}));
  // Once speech is ended, the same word plays its own recording, value 33, instead of the two
  // units.
  DoneSpeech();
  blocks_.clear();
  Speak("casa");
  EXPECT_EQ(Runs(), (std::vector<Span>{{33, 300}}));
}

// The name length of 200 is cut to the 8 bytes of room, 0x80 in byte 14 makes the offset
// 0x80000000, and the three trailing bytes are too few for a record, so "$KA" is not found.
TEST(DiphoneBank, IndexSurvivesOddRecords) {
  std::string bytes(15, '\0');
  bytes[0] = static_cast<char>(200);  // name length past the field
  for (int i = 1; i <= 8; ++i) bytes[static_cast<size_t>(i)] = 'A';
  bytes[9] = static_cast<char>(0xFF);
  bytes[10] = static_cast<char>(0xFF);
  bytes[14] = static_cast<char>(0x80);
  bytes += "$KA";  // a partial record is ignored
  const auto index = ParseDiphoneIndex(bytes);
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index[0].name, "AAAAAAAA");
  EXPECT_EQ(index[0].length, 0xFFFF);
  EXPECT_EQ(index[0].offset, 0x80000000u);
  EXPECT_FALSE(FindDiphone(index, "$KA"));
  EXPECT_TRUE(FindDiphone(index, "AAAAAAAA"));
}

}  // namespace
}  // namespace zentril
