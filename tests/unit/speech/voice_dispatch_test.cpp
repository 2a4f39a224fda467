// The front end's dispatch to a synthesizer, through a fake voice lent a
// spare TIPOSAPI kind: what it is opened with, what it is given, how keys
// stop it and how the front end waits for it; and the built-in path when
// there is no synthesizer to use.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "console/crt.h"
#include "speech/belora_voice.h"
#include "speech/speech.h"
#include "speech/system_voice.h"
#include "speech/voice.h"
#include "speech/voice_kinds.h"
#include "speech/wavefile.h"
#include "speech/waveplayer.h"
#include "tests/unit/console/console_test_util.h"

namespace zentril {
namespace {

namespace fs = std::filesystem;

constexpr int kSpareKind = 77;

// What the fake voice was asked, and how it answers.
struct FakeVoiceLog {
  std::vector<std::string> events;
  bool opens = true;
  int busyAfterOpen = 0;   // polls answered busy after Open
  int busyAfterSpeak = 0;  // and after each Speak
  int closeWaitStep = 1;
  int busyLeft = 0;
};

class FakeVoice final : public Voice {
 public:
  explicit FakeVoice(FakeVoiceLog& log) : log_(log) {}
  bool Open(int rate, int pitch) override {
    log_.events.push_back("open " + std::to_string(rate) + " " + std::to_string(pitch));
    log_.busyLeft = log_.busyAfterOpen;
    return log_.opens;
  }
  void Speak(std::string_view text) override {
    log_.events.push_back("speak " + std::string(text));
    log_.busyLeft = log_.busyAfterSpeak;
  }
  bool Busy(bool keyQueued) override {
    if (keyQueued && log_.busyLeft > 0) {
      log_.events.push_back("stopped by key");
      log_.busyLeft = 0;
    }
    if (log_.busyLeft == 0) return false;
    --log_.busyLeft;
    return true;
  }
  void Stop() override {
    log_.events.push_back("stop");
    log_.busyLeft = 0;
  }
  void Close() override { log_.events.push_back(log_.busyLeft > 0 ? "close while busy" : "close"); }
  int CloseWaitStepMs() const override { return log_.closeWaitStep; }

 private:
  FakeVoiceLog& log_;
};

// Counts the bytes that reach the audio output.
class CountingAudio final : public AudioOutput {
 public:
  // Not real time and not keeping: the null output; not real time but
  // keeping: a WAV file.
  explicit CountingAudio(size_t& bytes, bool realTime = false, bool keeps = false)
      : bytes_(bytes), realTime_(realTime), keeps_(keeps || realTime) {}
  bool Open(const AudioFormat& f) override {
    format_ = f;
    return open_ = true;
  }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  AudioFormat Format() const override { return format_; }
  bool Write(const uint8_t*, size_t n) override {
    bytes_ += n;
    ++pending_;
    return true;
  }
  void Loop(const uint8_t*, size_t) override {}
  int TakeDone() override { return std::exchange(pending_, 0); }
  void Reset() override { pending_ = 0; }
  bool RealTime() const override { return realTime_; }
  bool KeepsSound() const override { return keeps_; }

 private:
  size_t& bytes_;
  bool realTime_;
  bool keeps_;
  AudioFormat format_;
  bool open_ = false;
  int pending_ = 0;
};

using Events = std::vector<std::string>;

class VoiceDispatchTest : public testing::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    fs::create_directories(dir_ + "/Letras");
    // A word the built-in path can say without a diphone bank.
    const std::vector<uint8_t> samples(300, 40);
    const auto image = MakeWavImage({11025, 1, 8}, samples.data(), samples.size());
    std::ofstream(dir_ + "/Letras/_ola.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    Lend(kSpareKind);
    // The kinds without a row of their own have none here either: the
    // cases below need a kind that no voice takes.
    lent_.emplace(kOtherSynthKinds, SetSynthVoiceMaker(kOtherSynthKinds, {}));
  }
  void TearDown() override {
    // The front end outlives the test: it must not keep the fake.
    fake_.busyAfterSpeak = fake_.busyLeft = 0;
    DoneSpeech();
    for (auto& [kind, maker] : lent_) SetSynthVoiceMaker(kind, std::move(maker));
    SetWaveOutput(nullptr);
    ConsoleTest::TearDown();
  }
  // The fake speaks for `kind` until the test ends.
  void Lend(int kind) {
    VoiceMaker previous = SetSynthVoiceMaker(kind, [this] { return std::make_unique<FakeVoice>(fake_); });
    lent_.emplace(kind, std::move(previous));
  }
  // Starts speech with these [TRADUTOR] SAPI and [SERVFALA] values;
  // InitSpeech's result.
  int Start(const std::string& sapi, int kind, int rate = 12, int pitch = 4) {
    WriteSettings("[TRADUTOR]\nDIRLETRAS=" + dir_ + "/Letras\nDIRDIFONES=" + dir_ + "/nenhuma\nSAPI=" + sapi +
                  "\n[SERVFALA]\nTIPOSAPI=" + std::to_string(kind) + "\nVELOCIDADE=" + std::to_string(rate) +
                  "\nTOM=" + std::to_string(pitch) + "\n");
    const int started = InitSpeech(0, dir_);
    audioBytes_ = 0;
    SetWaveOutput(std::make_unique<CountingAudio>(audioBytes_));
    return started;
  }

  FakeVoiceLog fake_;
  size_t audioBytes_ = 0;
  std::map<int, VoiceMaker> lent_;
};

TEST_F(VoiceDispatchTest, OpensWithTheSettingsRateAndPitchAndWaitsUntilIdle) {
  Lend(4);
  const struct {
    int kind, rate, pitch;
    const char* opened;
  } cases[] = {
      {kSpareKind, 12, 4, "open 0 4"},  // a rate above 10 is dropped
      {kSpareKind, 10, -3, "open 10 -3"},
      {4, 12, 4, "open 12 4"},  // except for kind 4
  };
  for (const auto& c : cases) {
    fake_ = FakeVoiceLog{};
    fake_.busyAfterOpen = 3;
    Start("S", c.kind, c.rate, c.pitch);
    EXPECT_EQ(fake_.events, Events{c.opened}) << c.opened;
    EXPECT_EQ(fake_.busyLeft, 0) << "InitSpeech returned while the voice was busy";
    DoneSpeech();
    EXPECT_EQ(fake_.events, (Events{c.opened, "stop", "close"}));
  }
}

TEST_F(VoiceDispatchTest, ABuiltInVoiceWithoutItsBankIsReportedUnlessASynthesizerSpeaks) {
  // The fixture's bank folder does not exist: the diphone start fails with 1.
  const struct {
    const char* sapi;
    int kind;
    int expected;
  } cases[] = {
      {"N", kSpareKind, 1},           // built-in path: it would be mute
      {"S", kSpareKind + 1, 1},       // a kind without a synthesizer leaves the built-in path
      {"S", kSpareKind, 0},           // the synthesizer speaks instead
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Start(c.sapi, c.kind), c.expected) << c.sapi << " " << c.kind;
    DoneSpeech();
  }
  EXPECT_EQ(SpeechBankName(), dir_ + "/nenhuma/DIFONES2");
}

TEST_F(VoiceDispatchTest, TextsGoWholeToTheSynthesizerAndReturnAtOnce) {
  fake_.busyAfterSpeak = 3;
  Start("S", kSpareKind);
  Speak("Ol\xE1, 12 mundo.");
  EXPECT_EQ(fake_.busyLeft, 3) << "Speak waited for the synthesizer";
  Speak("   ");  // blank: neither logged nor handed over
  Speak("Ol\xE1");
  EXPECT_EQ(fake_.events, (Events{"open 0 4", "speak Ol\xE1, 12 mundo.", "speak Ol\xE1"}));
  // The next sound waits for the pending text.
  PlayRecorded("_ola");
  EXPECT_EQ(fake_.busyLeft, 0);
  EXPECT_EQ(SpeechLog(), (std::vector<std::string>{"speak Ol\xC3\xA1, 12 mundo.", "speak Ol\xC3\xA1", "recorded _ola"}));
  EXPECT_GT(audioBytes_, 0u);  // the recording, not the texts
  audioBytes_ = 0;
  Speak("Ol\xE1");
  EXPECT_EQ(audioBytes_, 0u);
}

TEST_F(VoiceDispatchTest, TheNullOutputGetsTheStartOfAHugeTextAndTheLogAllOfIt) {
  std::string huge;
  for (int i = 1; huge.size() < 200000; ++i) huge += std::to_string(i) + ", ";
  const std::string unbroken(20000, 'x');
  const struct {
    std::string text;
    bool realTime;
    bool keeps;
    size_t given;  // bytes the voice is handed
  } cases[] = {
      {huge, true, true, huge.size()},               // a listener hears it as it is made, and a key stops it
      {huge, false, true, huge.size()},              // a WAV file was asked for all of it
      {huge, false, false, 0},                       // null: cut after a blank, within 4 KB
      {unbroken, false, false, 4096},                // no blank: cut at the bound
      {std::string(4096, 'y'), false, false, 4096},  // at the bound: whole
  };
  for (const auto& c : cases) {
    fake_ = FakeVoiceLog{};
    Start("S", kSpareKind);
    SetWaveOutput(std::make_unique<CountingAudio>(audioBytes_, c.realTime, c.keeps));
    const size_t logged = SpeechLog().size();
    Speak(c.text);
    ASSERT_EQ(fake_.events.size(), 2u);
    const std::string given = fake_.events[1].substr(6);  // after "speak "
    ASSERT_EQ(c.text.compare(0, given.size(), given), 0) << "not the start of the text";
    if (c.given != 0) {
      EXPECT_EQ(given.size(), c.given);
    } else {
      EXPECT_LE(given.size(), 4096u);
      EXPECT_GT(given.size(), 4000u);
      EXPECT_EQ(given.back(), ' ');
    }
    ASSERT_EQ(SpeechLog().size(), logged + 1);
    EXPECT_EQ(SpeechLog().back(), "speak " + c.text) << "the log lost part of the text";
    DoneSpeech();
  }
}

TEST_F(VoiceDispatchTest, AQueuedKeyStopsTheSynthesizerAndStaysQueued) {
  fake_.busyAfterSpeak = 50;  // long enough; a fault shows as a failure, not a hang
  Start("S", kSpareKind, 0, 0);
  Speak("um");
  EXPECT_TRUE(SpeechBusy());
  PushKey('k');
  EXPECT_FALSE(SpeechBusy());
  Speak("dois");  // a key waits: logged, not handed over
  EXPECT_EQ(fake_.events, (Events{"open 0 0", "speak um", "stop", "stop"}));
  EXPECT_EQ(SpeechLog(), (std::vector<std::string>{"speak um", "speak dois"}));
  EXPECT_EQ(ReadKey(), 'k');

  // A key while the front end waits to close: the voice is asked with the
  // key and stops.
  fake_.events.clear();
  Speak("tr\xEAs");
  PushKey('q');
  Start("S", kSpareKind, 0, 0);
  EXPECT_EQ(fake_.events, (Events{"speak tr\xEAs", "stopped by key", "close", "open 0 0"}));
  EXPECT_EQ(ReadKey(), 'q');
}

TEST_F(VoiceDispatchTest, CloseWaitsWhenTheVoiceAsksForIt) {
  const struct {
    int step;
    const char* closed;
  } cases[] = {{1, "close"}, {0, "close while busy"}};
  for (const auto& c : cases) {
    fake_ = FakeVoiceLog{};
    fake_.busyAfterSpeak = 5;
    fake_.closeWaitStep = c.step;
    Start("S", kSpareKind, 0, 0);
    Speak("fim");
    fake_.events.clear();
    Start("N", kSpareKind, 0, 0);  // starting again closes the voice without waiting for speech
    EXPECT_EQ(fake_.events, Events{c.closed});
  }
}

TEST_F(VoiceDispatchTest, WithoutAnOpenSynthesizerTheBuiltInPathSpeaks) {
  const struct {
    const char* sapi;
    int kind;
    bool opens;
    Events events;
  } cases[] = {
      {"N", kSpareKind, true, {}},
      {"", kSpareKind, true, {}},
      {"S", kSpareKind, false, {"open 0 4"}},  // nothing to close
      {"S", kSpareKind + 1, true, {}},         // a kind without a voice
  };
  for (const auto& c : cases) {
    fake_ = FakeVoiceLog{};
    fake_.opens = c.opens;
    Start(c.sapi, c.kind);
    Speak("Ol\xE1");
    EXPECT_GT(audioBytes_, 0u) << c.sapi << " " << c.kind;
    StopSpeech();
    DoneSpeech();
    EXPECT_EQ(fake_.events, c.events) << c.sapi << " " << c.kind;
  }
}

TEST(VoiceKinds, EveryKindHasAVoice) {
  EXPECT_NE(dynamic_cast<BeloraVoice*>(MakeSynthVoice(3).get()), nullptr);
  for (int kind : {0, 4, 5, 54, 77, -1}) EXPECT_NE(dynamic_cast<SystemVoice*>(MakeSynthVoice(kind).get()), nullptr) << kind;
}

}  // namespace
}  // namespace zentril
