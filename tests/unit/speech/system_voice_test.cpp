// The system voices: how the settings' numbers become a voice, a rate and
// a text; the in-process engine through the WAV output (a Portuguese
// sentence that is heard, and a key that cuts it); and the speech service,
// a speech-dispatcher of the test's own on its own socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "console/crt.h"
#include "speech/speech.h"
#include "speech/system_voice.h"
#include "speech/voice_kinds.h"
#include "speech/wavefile.h"
#include "speech/waveplayer.h"
#include "tests/unit/console/console_test_util.h"

extern char** environ;

namespace zentril {
namespace {

namespace fs = std::filesystem;

const char* const kSentence =
    "Bom dia. Esta frase em portugu\xEAs \xE9 longa o bastante para durar alguns segundos quando \xE9 falada.";

TEST(SystemVoiceNumbers, RatesAndPitchesMapOntoOneScale) {
  const struct {
    int kind, rate, pitch, scaledRate, scaledPitch;
  } cases[] = {
      {5, 0, 40, 0, 0},        // the other kinds ignore the pitch
      {5, 10, 0, 100, 0},      // -10..10
      {54, -3, 0, -30, 0},
      {5, -25, 0, -100, 0},    // out of range: the end of the scale
      {4, 0, 0, 0, 0},         // 0: the voice's own
      {4, 175, 110, 0, 0},     // words per minute and hertz
      {4, 450, 220, 100, 100},
      {4, 80, 55, -100, -50},
      {4, 2000, 5000, 100, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SystemVoiceRate(c.kind, c.rate), c.scaledRate) << c.kind << " " << c.rate;
    EXPECT_EQ(SystemVoicePitch(c.kind, c.pitch), c.scaledPitch) << c.kind << " " << c.pitch;
  }
  // The in-process engine hears kind 4's speeds as they were set.
  for (int wpm : {80, 120, 175, 300, 450}) EXPECT_NEAR(EspeakWordsPerMinute(SystemVoiceRate(4, wpm)), wpm, 3) << wpm;
  EXPECT_EQ(EspeakWordsPerMinute(0), 175);
  EXPECT_EQ(EspeakPitch(0), 50);
  EXPECT_EQ(EspeakPitch(-100), 0);
  EXPECT_EQ(EspeakPitch(100), 100);
}

TEST(SystemVoiceNumbers, OnlyPortugueseVoicesBrazilianFirstChosenByNumber) {
  const std::vector<std::string> languages = {"en", "pt", "pt-BR", "es", "PT_br", "pt-PT", "ptx", "pt-br", ""};
  EXPECT_EQ(PortugueseOrder(languages), (std::vector<size_t>{2, 4, 7, 1, 5}));
  EXPECT_TRUE(PortugueseOrder({"en", "es-419"}).empty());

  const struct {
    int voz;
    size_t count, index;
  } choices[] = {{0, 3, 0}, {1, 3, 0}, {3, 3, 2}, {4, 3, 0}, {-1, 3, 0}, {1, 1, 0}};
  for (const auto& c : choices) EXPECT_EQ(ChooseVoiceIndex(c.voz, c.count), c.index) << c.voz << " of " << c.count;
}

TEST(SystemVoiceNumbers, TextsAsEachKindSpeaksThem) {
  const struct {
    int kind;
    const char* text;
    std::optional<std::string> said;
  } cases[] = {
      {4, " 7 ", "7."},  // a lone digit ends as a sentence
      {4, "77", "77"},
      {4, " \t\r\n", std::nullopt},
      {4, "", std::nullopt},
      {4, "  Ol\xE1 mundo ", "Ol\xE1 mundo"},
      {5, "", " "},      // the others speak an empty text as a blank
      {54, " 7 ", " 7 "},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemVoiceText(c.kind, c.text), c.said) << c.kind << " '" << c.text << "'";
}

// The samples of a WAV image as numbers from -1 to 1.
std::vector<double> Samples(const std::string& image, AudioFormat& format) {
  std::vector<double> out;
  const auto info = ParseWavImage(reinterpret_cast<const uint8_t*>(image.data()), image.size());
  if (!info) return out;
  format = info->format;
  const auto* p = reinterpret_cast<const uint8_t*>(image.data()) + info->dataOffset;
  const size_t step = static_cast<size_t>(format.BlockAlign());
  for (size_t i = 0; i + step <= static_cast<size_t>(info->dataBytes); i += step)
    out.push_back(format.bits == 8 ? (p[i] - 128) / 128.0
                                   : static_cast<int16_t>(static_cast<uint16_t>(p[i] | (p[i + 1] << 8))) / 32768.0);
  return out;
}

// Seconds of sound, and the share of 20 ms windows that are not silence.
struct Heard {
  double seconds = 0;
  double voiced = 0;
};

Heard Listen(const std::string& wavPath) {
  AudioFormat f;
  const std::vector<double> s = Samples(testing::ReadFile(wavPath), f);
  Heard h;
  if (s.empty()) return h;
  h.seconds = static_cast<double>(s.size()) / f.rate / f.channels;
  const size_t window = static_cast<size_t>(f.rate * f.channels / 50);
  size_t windows = 0, loud = 0;
  for (size_t i = 0; i + window <= s.size(); i += window, ++windows) {
    double sum = 0;
    for (size_t k = i; k < i + window; ++k) sum += s[k] * s[k];
    if (std::sqrt(sum / static_cast<double>(window)) > 0.02) ++loud;
  }
  h.voiced = windows ? static_cast<double>(loud) / static_cast<double>(windows) : 0;
  return h;
}

// A WAV output that presses a key once the first `before` blocks are in,
// as a user does who has heard enough.
class KeyAfterBlocks final : public AudioOutput {
 public:
  KeyAfterBlocks(std::unique_ptr<AudioOutput> out, int before) : out_(std::move(out)), left_(before) {}
  bool Open(const AudioFormat& f) override { return out_->Open(f); }
  void Close() override { out_->Close(); }
  bool IsOpen() const override { return out_->IsOpen(); }
  AudioFormat Format() const override { return out_->Format(); }
  bool Write(const uint8_t* data, size_t bytes) override {
    if (left_ > 0 && --left_ == 0) PushKey('k');
    return out_->Write(data, bytes);
  }
  void Loop(const uint8_t* data, size_t bytes) override { out_->Loop(data, bytes); }
  int TakeDone() override { return out_->TakeDone(); }
  void Reset() override { out_->Reset(); }
  bool RealTime() const override { return false; }

 private:
  std::unique_ptr<AudioOutput> out_;
  int left_;
};

// Speech through the front end with a system voice kind, no diphone bank
// (so the system voice opens at once) and no speech service reachable
// unless the test gives one.
class SystemVoiceTest : public testing::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    service_.emplace("SPEECHD_ADDRESS", "unix_socket:" + dir_ + "/nobody.sock");
  }
  void TearDown() override {
    DoneSpeech();
    SetWaveOutput(nullptr);
    service_.reset();
    ConsoleTest::TearDown();
  }
  void Start(int kind, int voz = 0, int rate = 0) {
    WriteSettings("[TRADUTOR]\nDIRLETRAS=" + dir_ + "\nDIRDIFONES=" + dir_ + "/nenhuma\nSAPI=S\n[SERVFALA]\nTIPOSAPI=" +
                  std::to_string(kind) + "\nVOZ=" + std::to_string(voz) + "\nVELOCIDADE=" + std::to_string(rate) + "\n");
    ASSERT_EQ(InitSpeech(0, dir_), 0) << "no system voice opened";
    ASSERT_TRUE(SynthInUse());
  }
  std::optional<testing::ScopedEnv> service_;
};

TEST_F(SystemVoiceTest, WithoutAServiceEspeakSpeaksIntoTheWavOutput) {
  const SystemVoiceList list = ListSystemVoices();
  ASSERT_EQ(list.route, SystemRoute::kInProcess);
  ASSERT_FALSE(list.voices.empty());
  EXPECT_EQ(list.voices[0].language, "pt-br");
  for (const auto& v : list.voices) EXPECT_EQ(v.language.substr(0, 2), "pt") << v.name;

  const std::string wav = dir_ + "/fala.wav";
  for (int kind : {5, 4, 54}) {
    SCOPED_TRACE(kind);
    fs::remove(wav);
    Start(kind);
    SetWaveOutput(MakeWavAudio(wav));
    Speak(kSentence);
    WaitSpeech();
    const Heard h = Listen(wav);
    EXPECT_GT(h.seconds, 3.0);
    EXPECT_LT(h.seconds, 20.0);
    EXPECT_GT(h.voiced, 0.5) << "mostly silence";
    SetWaveOutput(nullptr);
    DoneSpeech();
  }
}

TEST_F(SystemVoiceTest, TheRateOfTheSettingsChangesTheLengthOfSpeech) {
  const std::string wav = dir_ + "/fala.wav";
  auto length = [&](int kind, int voz, int rate) {
    fs::remove(wav);
    Start(kind, voz, rate);
    SetWaveOutput(MakeWavAudio(wav));
    Speak(kSentence);
    WaitSpeech();
    SetWaveOutput(nullptr);
    DoneSpeech();
    return Listen(wav).seconds;
  };
  const double normal = length(5, 1, 0);
  EXPECT_LT(length(5, 1, 10), normal * 0.75);  // fastest
  EXPECT_GT(length(5, 1, -10), normal * 1.3);  // slowest
  EXPECT_NEAR(length(5, 99, 10), normal, normal * 0.05) << "a voice out of range drops the rate";
  EXPECT_LT(length(4, 99, 400), normal * 0.75) << "kind 4 keeps it";
}

TEST_F(SystemVoiceTest, AKeyCutsInProcessSpeechAndStaysQueued) {
  Start(5);
  const std::string wav = dir_ + "/fala.wav";
  SetWaveOutput(MakeWavAudio(wav));
  Speak(kSentence);
  WaitSpeech();
  SetWaveOutput(nullptr);
  const double whole = Listen(wav).seconds;

  fs::remove(wav);
  SetWaveOutput(std::make_unique<KeyAfterBlocks>(MakeWavAudio(wav), 3));
  Speak(kSentence);
  EXPECT_FALSE(SpeechBusy());
  SetWaveOutput(nullptr);
  const double cut = Listen(wav).seconds;
  EXPECT_GT(cut, 0.0);
  EXPECT_LT(cut, whole / 3) << "whole " << whole;
  EXPECT_EQ(ReadKey(), 'k');

  // The voice speaks the next text whole again.
  fs::remove(wav);
  SetWaveOutput(MakeWavAudio(wav));
  Speak(kSentence);
  WaitSpeech();
  SetWaveOutput(nullptr);
  EXPECT_NEAR(Listen(wav).seconds, whole, 0.05);
}

// A speech-dispatcher of the test's own: its own configuration folder and
// socket, the espeak-ng module, and sound into a raw file through ALSA's
// file plugin (whose other end is the null device), so nothing is heard
// and what was said can be looked at.
class SpeechService {
 public:
  explicit SpeechService(const std::string& dir) : dir_(dir) {
    fs::create_directories(dir + "/conf/modules");
    fs::create_directories(dir + "/log");
    std::ofstream(dir + "/conf/modules/espeak-ng.conf") << "";
    std::ofstream(dir + "/conf/speechd.conf") << "LogLevel 1\nLogDir \"" << dir << "/log\"\n"
                                              << "AudioOutputMethod \"alsa\"\n"
                                              << "AudioALSADevice \"file:FILE=" << RawPath() << ",FORMAT=raw\"\n"
                                              << "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\n"
                                              << "DefaultModule espeak-ng\nDefaultLanguage \"pt\"\n";
    const std::string socket = dir + "/speechd.sock";
    std::vector<std::string> args = {"speech-dispatcher", "-s", "-t", "60", "-C", dir + "/conf", "-S", socket,
                                     "-P", dir + "/speechd.pid", "-L", dir + "/log"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its own chatter goes to its log folder, not into the test's output.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    const std::string chatter = dir + "/log/output.txt";
    posix_spawn_file_actions_addopen(&quiet, 1, chatter.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&quiet, 1, 2);
    const int spawned = posix_spawnp(&pid_, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
      pid_ = -1;
      why_ = "speech-dispatcher is not installed";
      return;
    }
    // A loaded machine starts it slowly: it reads every voice of the module.
    for (int i = 0; i < 300 && !fs::exists(socket); ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        why_ = "speech-dispatcher ended at start";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!fs::exists(socket)) why_ = "speech-dispatcher did not open its socket within 30 s";
    address_ = "unix_socket:" + socket;
  }
  ~SpeechService() { End(); }
  void End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  // Empty when it runs; else why not.
  const std::string& Why() const { return why_; }
  const std::string& Address() const { return address_; }
  std::string RawPath() const { return dir_ + "/heard.raw"; }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  std::string why_;
  std::string address_;
};

// Polls until `done` or about ten seconds have gone (a fault shows as a
// failure, never as a hang).
template <typename Fn>
bool Eventually(Fn done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

TEST_F(SystemVoiceTest, TheServiceSpeaksWithTheChosenPortugueseVoice) {
#if defined(__SANITIZE_ADDRESS__)
  // The service lists some 13,000 voices; the speech library splits that
  // reply with strstr from its start each time, which the sanitizer's
  // checked strstr turns into minutes. The normal build runs this case.
  GTEST_SKIP() << "the service's voice list takes minutes to parse under AddressSanitizer";
#endif
  SpeechService service(dir_ + "/servico");
  if (!service.Why().empty()) GTEST_SKIP() << service.Why();
  service_->Set(service.Address());

  const SystemVoiceList list = ListSystemVoices();
  ASSERT_EQ(list.route, SystemRoute::kService);
  ASSERT_GE(list.voices.size(), 3u);
  EXPECT_EQ(list.voices[0].language.substr(0, 5), "pt-BR");
  for (const auto& v : list.voices) EXPECT_EQ(v.language.substr(0, 2), "pt") << v.name;

  // VOZ 0 leaves the voice to the service (its own for Brazilian
  // Portuguese); other numbers pick from the list.
  const struct {
    int voz;
    std::string name;
  } choices[] = {{0, ""}, {1, list.voices[0].name}, {3, list.voices[2].name}, {100000, list.voices[0].name}};
  for (const auto& c : choices) {
    WriteSettings("[SERVFALA]\nVOZ=" + std::to_string(c.voz) + "\n");
    SystemVoice voice(5);
    ASSERT_TRUE(voice.Open(0, 0));
    EXPECT_EQ(voice.Route(), SystemRoute::kService);
    EXPECT_EQ(voice.VoiceName(), c.name) << c.voz;
    voice.Close();
  }

  // Said through the front end: it begins, is heard and ends.
  Start(54, 3);
  Speak(kSentence);
  EXPECT_TRUE(Eventually([] { return !SpeechBusy(); })) << "the end of speech never came";
  DoneSpeech();
  std::ifstream raw(service.RawPath(), std::ios::binary | std::ios::ate);
  const auto bytes = static_cast<long long>(raw.tellg());
  EXPECT_GT(bytes, 22050LL * 2) << "less than a second was heard";
}

TEST_F(SystemVoiceTest, AKeyStopsTheServiceAndItSpeaksAgainAfter) {
  SpeechService service(dir_ + "/servico");
  if (!service.Why().empty()) GTEST_SKIP() << service.Why();
  service_->Set(service.Address());

  Start(5);
  std::string longText;
  for (int i = 0; i < 20; ++i) longText += std::string(kSentence) + " ";
  Speak(longText);  // far more than is said before the key
  PushKey('k');
  EXPECT_FALSE(SpeechBusy());
  EXPECT_EQ(ReadKey(), 'k');

  WriteSettings("[SERVFALA]\nVOZ=0\n");
  SystemVoice voice(5);
  ASSERT_TRUE(voice.Open(0, 0));
  for (int i = 0; i < 20; ++i) voice.Speak(kSentence);
  voice.Stop();
  EXPECT_FALSE(voice.Busy(false));
  voice.Speak("Ol\xE1");
  EXPECT_TRUE(Eventually([&] { return voice.BegunLast(); })) << "nothing said after a stop";
  EXPECT_TRUE(Eventually([&] { return !voice.Busy(false); }));

  // A service that goes away while speaking ends the speech, and what is
  // said next is refused without a hang.
  for (int i = 0; i < 20; ++i) voice.Speak(kSentence);
  service.End();
  EXPECT_TRUE(Eventually([&] { return !voice.Busy(false); })) << "still busy without a service";
  voice.Speak("Ol\xE1");
  EXPECT_FALSE(voice.Busy(false));
  voice.Close();
}

}  // namespace
}  // namespace zentril
