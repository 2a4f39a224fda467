// What the speech front end and the wave player hand to the audio output.
// Every fake recording holds one constant sample value, so the stream that
// came out reads back as the names of the recordings played, in order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "speech/speech.h"
#include "speech/wavefile.h"
#include "speech/waveplayer.h"
#include "tests/unit/console/console_test_util.h"

namespace zentril {
namespace {

namespace fs = std::filesystem;

// Records every block; a real-time one hears one block per TakeDone.
struct Capture {
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<AudioFormat> opened;
  int resets = 0;
  std::function<void(int)> onWrite;  // called with the number of blocks written so far
};

class CaptureAudio final : public AudioOutput {
 public:
  CaptureAudio(Capture& c, bool realTime) : c_(c), realTime_(realTime) {}
  bool Open(const AudioFormat& f) override {
    format_ = f;
    open_ = true;
    c_.opened.push_back(f);
    return true;
  }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  AudioFormat Format() const override { return format_; }
  bool Write(const uint8_t* d, size_t n) override {
    c_.blocks.emplace_back(d, d + n);
    ++pending_;
    if (c_.onWrite) c_.onWrite(static_cast<int>(c_.blocks.size()));
    return true;
  }
  void Loop(const uint8_t*, size_t) override {}
  int TakeDone() override {
    // A sound card hears a block now and then, not at every look.
    const int n = realTime_ ? (++looks_ % 3 == 0 ? std::min(pending_, 1) : 0) : pending_;
    pending_ -= n;
    return n;
  }
  void Reset() override {
    ++c_.resets;
    pending_ = 0;
  }
  bool RealTime() const override { return realTime_; }

 private:
  Capture& c_;
  bool realTime_;
  AudioFormat format_;
  bool open_ = false;
  int pending_ = 0;
  int looks_ = 0;
};

const std::map<std::string, uint8_t> kRecordings = {
    {"_zero", 10},  {"_sete", 11},  {"_cinco", 12}, {"_MENOS", 13}, {"_33", 14},  {"_45", 15}, {"_48", 16},
    {"_49", 17},    {"_50", 18},    {"_119", 19},   {"_46", 20},    {"_ola", 21}, {"_44", 22}, {"_233", 23},
    {"_unknown", 24}, {"_vinte", 25}, {"_e", 26},    {"_um", 27},    {"_mil", 28}, {"_58", 29}, {"_47", 30},
};

class FrontEndTest : public testing::ConsoleTest {
 protected:
  std::string Settings() const override {
    return "[TRADUTOR]\nDIRLETRAS=" + dir_ + "/Letras\nDIRDIFONES=" + dir_ + "/nenhuma\n";
  }
  void SetUp() override {
    ConsoleTest::SetUp();
    fs::create_directories(dir_ + "/Letras");
    for (const auto& [name, value] : kRecordings) MakeRecording(name, value, 300);
    InitSpeech(0, dir_);
    UseCapture(false);
  }
  void TearDown() override {
    SetWaveOutput(nullptr);
    ConsoleTest::TearDown();
  }
  void UseCapture(bool realTime) {
    capture_ = Capture{};
    SetWaveOutput(std::make_unique<CaptureAudio>(capture_, realTime));
  }
  void MakeRecording(const std::string& name, uint8_t value, size_t samples) {
    const std::vector<uint8_t> data(samples, value);
    const auto image = MakeWavImage({11025, 1, 8}, data.data(), data.size());
    std::ofstream(dir_ + "/Letras/" + name + ".wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  // The recordings heard, in order; "click" for the click's noise.
  std::vector<std::string> Heard() const {
    std::map<uint8_t, std::string> byValue;
    for (const auto& [name, value] : kRecordings) byValue[value] = name;
    std::vector<std::string> heard;
    std::string last;
    for (const auto& block : capture_.blocks)
      for (uint8_t v : block) {
        if (v == 128) {
          if (last != "click") last.clear();
          continue;
        }
        const std::string name = byValue.count(v) ? byValue[v] : v > 128 ? "click" : "?";
        if (name != last) heard.push_back(name);
        last = name;
      }
    return heard;
  }
  size_t Silence() const {
    size_t n = 0;
    for (const auto& block : capture_.blocks)
      for (uint8_t v : block) n += v == 128;
    return n;
  }

  Capture capture_;
};

using Names = std::vector<std::string>;

TEST_F(FrontEndTest, BuiltInPathSplitsNumbersWordsAndPunctuation) {
  const struct {
    const char* text;
    Names heard;
  } cases[] = {
      {"007", {"_zero", "_zero", "_sete"}},
      {"-5", {"_MENOS", "_cinco"}},
      {"10-20", {"_49", "_48", "_45", "_50", "_48"}},
      {"1234567", {"_49", "_50", "_unknown", "_unknown", "_unknown", "_unknown", "_unknown"}},
      {"!!!!!!", {"_33", "_33", "_33", "_33", "click"}},
      {"www.ol\xE1", {"_119", "_119", "_119", "_46", "_ola"}},
      {"Ol\xE1 mundo", {"_ola"}},  // a word without a recording is silence
      {"21000", {"_vinte", "_e", "_um", "_mil"}},
      {"a - b", {"_45"}},
      {"http://x", {"_58", "_47", "_47"}},
      {"#", {"_unknown"}},
  };
  for (const auto& c : cases) {
    UseCapture(false);
    Speak(c.text);
    Names heard = Heard();
    const Names& expected = c.heard;
    EXPECT_EQ(heard, expected) << c.text;
  }
  // All requests went to the log once each, as texts.
  EXPECT_EQ(SpeechLog().size(), std::size(cases));
}

TEST_F(FrontEndTest, PunctuationPausesAreSilenceInTheStream) {
  Speak("a, b");
  const size_t comma = Silence();
  UseCapture(false);
  Speak("a,b");
  EXPECT_GE(comma, 11025u * 150 / 1000);
  EXPECT_LT(Silence(), 11025u * 150 / 1000);
  EXPECT_EQ(Heard(), (Names{"_44"}));
}

TEST_F(FrontEndTest, CharactersSpellingAndSignals) {
  SpeakChar(233);
  SpeakChar('#');  // no recording: the unknown sound
  Spell("-.");
  PlayRecorded("_MENOS");
  EXPECT_EQ(Heard(), (Names{"_233", "_unknown", "_45", "_46", "_MENOS"}));
  const std::vector<std::string> log = {"char \xC3\xA9", "char #", "spell -.", "recorded _MENOS"};
  EXPECT_EQ(SpeechLog(), log);

  UseCapture(false);
  Beep();
  ASSERT_EQ(capture_.blocks.size(), 1u);
  const auto& beep = capture_.blocks[0];
  ASSERT_EQ(beep.size(), 512u);
  EXPECT_EQ((std::vector<uint8_t>(beep.begin(), beep.begin() + 9)),
            (std::vector<uint8_t>{128, 112, 96, 80, 64, 80, 96, 112, 128}));
  EXPECT_EQ(beep.back(), 128);
  UseCapture(false);
  Click();
  ASSERT_EQ(capture_.blocks.size(), 1u);
  for (size_t i = 0; i < 256; ++i) {
    EXPECT_GE(capture_.blocks[0][i], 128);
    EXPECT_LE(capture_.blocks[0][i], i < 64 ? 187 : 128);
  }
}

TEST_F(FrontEndTest, WavePlayerPadsQuickensAndFeedsTheEngine) {
  // 8-bit mono pieces: short ones padded to 256, the end on the mid level.
  const std::vector<uint8_t> tiny(10, 40);
  PlayPcm(tiny.data(), tiny.size(), 11025, 1, 8);
  ASSERT_EQ(capture_.blocks.size(), 1u);
  EXPECT_EQ(capture_.blocks[0].size(), 256u);
  EXPECT_EQ(capture_.blocks[0][9], 40);
  EXPECT_EQ(capture_.blocks[0][255], 128);
  // 20000 bytes: 8192, 8192, 3616.
  const std::vector<uint8_t> longer(20000, 40);
  UseCapture(false);
  PlayPcm(longer.data(), longer.size(), 11025, 1, 8);
  ASSERT_EQ(capture_.blocks.size(), 3u);
  EXPECT_EQ(capture_.blocks[1].back(), 40);  // a full piece keeps its last sample
  EXPECT_EQ(capture_.blocks[2].size(), 3616u);

  UseCapture(false);
  WaveSetQuickPlayback(true);
  PlayPcm(tiny.data(), tiny.size(), 11025, 1, 8);
  ASSERT_FALSE(capture_.opened.empty());
  EXPECT_EQ(capture_.opened.back().rate, 16538);
  // The engine's samples go out as they are, without quick playback.
  auto sink = WaveSampleSink();
  sink->BeginSpeech();
  const int16_t samples[3] = {1000, -2, 300};
  EXPECT_TRUE(sink->Write(samples, 3, 16000));
  sink->EndSpeech();
  WaveSetQuickPlayback(false);
  EXPECT_EQ(capture_.opened.back(), (AudioFormat{16000, 1, 16}));
  EXPECT_EQ(capture_.blocks.back(), (std::vector<uint8_t>{0xE8, 0x03, 0xFE, 0xFF, 0x2C, 0x01}));
}

TEST_F(FrontEndTest, FilesWithOtherChunksPlayAndBrokenOnesDoNot) {
  const std::string path = dir_ + "/list.wav";
  auto image = MakeWavImage({11025, 1, 8}, std::vector<uint8_t>(300, 99).data(), 300);
  // A LIST chunk between the format and the data.
  const std::string list = std::string("LIST") + std::string{4, 0, 0, 0} + "INFO";
  image.insert(image.begin() + 36, list.begin(), list.end());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  EXPECT_EQ(PlayWavFile(path), 0);
  ASSERT_EQ(capture_.blocks.size(), 1u);
  EXPECT_EQ(capture_.blocks[0][0], 99);
  image.resize(image.size() - 50);  // now its data chunk promises more than there is
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  EXPECT_EQ(PlayWavFile(path), -1);
  EXPECT_EQ(PlayWavFile(dir_ + "/none.wav"), -1);
  EXPECT_EQ(capture_.blocks.size(), 1u);
}

// A key pressed while a long recording plays on a sound card stops it at
// the next buffer; the key stays queued for the program.
TEST_F(FrontEndTest, AKeyStopsSpeechWithinOneBuffer) {
  MakeRecording("_zero", 10, 40 * 8192);
  UseCapture(true);
  capture_.onWrite = [](int written) {
    if (written == 5) PushKey('k');
  };
  Speak("0");
  EXPECT_LE(capture_.blocks.size(), 6u);
  EXPECT_GE(capture_.resets, 1);
  EXPECT_FALSE(SpeechBusy());
  EXPECT_EQ(WaveQueued(), 0);
  ASSERT_TRUE(KeyQueued());
  EXPECT_EQ(ReadKey(), 'k');
}

class PlainFrontEndTest : public testing::PlainConsoleTest {
 protected:
  std::string Settings() const override {
    return "[TRADUTOR]\nDIRLETRAS=" + dir_ + "/Letras\nDIRDIFONES=" + dir_ + "/nenhuma\n";
  }
  void TearDown() override {
    SetWaveOutput(nullptr);
    PlainConsoleTest::TearDown();
  }
};

// The same with the plain console: the key arrives on standard input while
// the sound plays.
TEST_F(PlainFrontEndTest, AKeyOnStandardInputStopsSpeech) {
  fs::create_directories(dir_ + "/Letras");
  const std::vector<uint8_t> data(30 * 8192, 10);
  const auto image = MakeWavImage({11025, 1, 8}, data.data(), data.size());
  std::ofstream(dir_ + "/Letras/_zero.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  Input("", false);
  InitSpeech(0, dir_);
  Capture capture;
  SetWaveOutput(std::make_unique<CaptureAudio>(capture, true));
  const int in = inWrite_;
  capture.onWrite = [in](int written) {
    if (written == 4) {
      ASSERT_EQ(::write(in, "q", 1), 1);
    }
  };
  PlayRecorded("_zero");
  EXPECT_LE(capture.blocks.size(), 6u);
  EXPECT_GE(capture.resets, 1);
  EXPECT_EQ(ReadKey(), 'q');
}

}  // namespace
}  // namespace zentril
