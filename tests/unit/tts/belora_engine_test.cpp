/*
 * Runs the Belora engine end to end against an installed MBROLA br4 voice and the shipped
 * Portuguese data files, in two output modes: a WAV file named before TtsOpen, or a sample sink
 * given 16-bit images. The engine's program, output file, sink and rate/pitch are global, so each
 * EngineTest resets them before a test and clears them after, and skips the test when the voice
 * file cannot be read. FakeSink records every image and can call TtsStop from inside Write to stop
 * a text partway. Results are checked through WAV header fields, lengths predicted from the
 * engine's own MBROLA lines, and sample counts compared between runs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/temp_folder.h"
#include "tts/belora_durations.h"
#include "tts/belora_mbrola.h"
#include "tts/tts.h"

namespace zentril {
namespace {

const std::string kData = ZENTRIL_SOURCE_DIR "/data/belora/";
// Read only to check that the voice is installed; OpenShipped names the voice just as "br4".
const char* const kVoice = "/usr/share/mbrola/br4/br4";

bool VoiceInstalled() { return access(kVoice, R_OK) == 0; }

// The five data files go in this order: nrl, exc, abr, pro, dfn; the failure cases below index
// them 0 to 4 in the same order.
bool OpenWith(const std::string& voice, const std::string& nrl, const std::string& exc, const std::string& abr,
              const std::string& pro, const std::string& dfn) {
  return TtsOpen(voice, nrl, exc, abr, pro, dfn);
}

bool OpenShipped() {
  return OpenWith("br4", kData + "portug.nrl", kData + "portug.exc", kData + "portug.abr", kData + "portug.pro",
                  kData + "portug.dfn");
}

std::vector<uint8_t> ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Little-endian read; the top byte is widened before the 24-bit shift so that a byte of 128 or
// more stays out of int's sign bit. Bytes 80 3E 00 00 give 16000.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

class FakeSink : public TtsSampleSink {
 public:
  void BeginSpeech() override { ++begins; }
  void EndSpeech() override { ++ends; }
  // On the stopAfter-th image, for example the second with stopAfter 2, it stops the engine
  // itself; it answers false once Stop has set stopped.
  bool Write(const int16_t* s, size_t n, int sampleRate) override {
    images.push_back(n);
    samples.insert(samples.end(), s, s + n);
    rate = sampleRate;
    if (stopAfter > 0 && images.size() == static_cast<size_t>(stopAfter)) TtsStop();
    return !stopped;
  }
  void Stop() override { stopped = true; }
  // Busy while not stopped and once any sample has arrived.
  bool Busy() override { return !stopped && !samples.empty(); }

  std::vector<size_t> images;
  std::vector<int16_t> samples;
  int rate = 0, begins = 0, ends = 0, stopAfter = 0;
  bool stopped = false;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VoiceInstalled()) GTEST_SKIP() << "mbrola-br4 is not installed";
    TtsSetMbrolaProgram("");
    TtsSetOutputFile("");
    TtsSetRatePitch(1.0, 1.0);
  }
  void TearDown() override {
    TtsClose();
    TtsSetOutputFile("");
    TtsSetSampleSink(nullptr);
    TtsSetMbrolaProgram("");
  }
  // A file in the test's own folder.
  std::string Tmp(const std::string& name) const { return folder_ / name; }

 private:
  const testing::TempFolder folder_{"belora"};
};

const char* const kSentences =
    "Bom dia. O Sr. Silva comprou 3 livros por R$ 45,90! Voc\xEA vem amanh\xE3?";

TEST_F(EngineTest, WavFileOfSentences) {
  std::string wav = Tmp("speech.wav");
  TtsSetOutputFile(wav);
  ASSERT_TRUE(OpenShipped()) << TtsFailureText();
  EXPECT_FALSE(TtsIsSpeaking());
  EXPECT_TRUE(TtsSpeak(" \t "));  // blanks only: nothing written
  EXPECT_EQ(ReadAll(wav).size(), 44u);
  ASSERT_TRUE(TtsSpeak(kSentences));
  std::vector<uint8_t> before = ReadAll(wav);
  ASSERT_GE(before.size(), 44u);
  // The data size at offset 40 stays 0 until TtsClose writes the header.
  EXPECT_EQ(Le32(before, 40), 0u);  // the header is right only after closing
  // Splits the engine's MBROLA text at newlines and sums the phoneme and pause durations, giving
  // the length the WAV should have.
  long long ms = DurTotalMilliseconds([] {
    std::vector<std::string> lines;
    std::string text = TtsMbrolaText(kSentences);
    size_t start = 0;
    while (start < text.size()) {
      size_t nl = text.find('\n', start);
      lines.push_back(text.substr(start, nl - start));
      start = nl + 1;
    }
    return lines;
  }());
  TtsClose();

  std::vector<uint8_t> b = ReadAll(wav);
  ASSERT_GT(b.size(), 44u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  // RIFF size is the file minus 8; then PCM, mono, 16000 Hz, 32000 bytes per second (16000 times
  // 2), block of 2 bytes, 16 bits.
  EXPECT_EQ(Le32(b, 4), b.size() - 8);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le32(b, 16), 16u);
  EXPECT_EQ(Le16(b, 20), 1);
  EXPECT_EQ(Le16(b, 22), 1);
  EXPECT_EQ(Le32(b, 24), 16000u);
  EXPECT_EQ(Le32(b, 28), 32000u);
  EXPECT_EQ(Le16(b, 32), 2);
  EXPECT_EQ(Le16(b, 34), 16);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(Le32(b, 40), b.size() - 44);

  // At 32000 bytes per second, 3.2 s of lines should give about 102400 data bytes, with 0.16 s
  // allowed either way.
  double seconds = (b.size() - 44) / 32000.0;
  EXPECT_NEAR(seconds, ms / 1000.0, ms / 1000.0 * 0.05) << ms << " ms of lines";
  double energy = 0;
  for (size_t i = 44; i + 1 < b.size(); i += 2) {
    double v = static_cast<int16_t>(Le16(b, i));
    energy += v * v;
  }
  double rms = std::sqrt(energy / ((b.size() - 44) / 2));
  // An RMS above 300 shows that the file holds sound and not near-silence.
  EXPECT_GT(rms, 300.0);
}

TEST_F(EngineTest, PlayModeHandsImagesToTheSink) {
  auto sink = std::make_shared<FakeSink>();
  TtsSetSampleSink(sink);
  ASSERT_TRUE(OpenShipped());
  ASSERT_TRUE(TtsSpeak(kSentences));
  EXPECT_EQ(sink->begins, 1);
  EXPECT_EQ(sink->ends, 1);
  EXPECT_EQ(sink->rate, 16000);
  ASSERT_GE(sink->images.size(), 2u);
  // 2400 samples at 16000 per second is 150 ms.
  EXPECT_LE(sink->images.front(), 2400u);  // speech starts early
  for (size_t n : sink->images) {
    EXPECT_LE(n, 32000u);
    EXPECT_GE(n, 128u);
  }
  // More than 48000 samples, that is over three seconds of speech.
  EXPECT_GT(sink->samples.size(), 16000u * 3);
  EXPECT_TRUE(TtsIsSpeaking());
  TtsStop();
  EXPECT_FALSE(TtsIsSpeaking());
}

// Each text opens with a phrase-boundary pause: the file keeps it, the
// player gets the speech with only a few milliseconds before it.
TEST_F(EngineTest, PlayModeSkipsTheSilenceBeforeTheFirstSound) {
  // Index of the first sample whose magnitude exceeds 256, or the size when none does.
  auto firstLoud = [](const std::vector<int16_t>& s) {
    size_t i = 0;
    while (i < s.size() && std::abs(s[i]) <= 256) ++i;
    return i;
  };
  const std::string wav = Tmp("lead.wav");
  TtsSetOutputFile(wav);
  ASSERT_TRUE(OpenShipped());
  // Gives the file run the same preceding text that the sink run below has, so both begin from
  // equal state.
  TtsMbrolaText("casa");  // the last phoneme of an earlier text, as below
  ASSERT_TRUE(TtsSpeak("casa"));
  TtsClose();
  const std::vector<uint8_t> b = ReadAll(wav);
  ASSERT_GT(b.size(), 44u);
  std::vector<int16_t> file((b.size() - 44) / 2);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<int16_t>(Le16(b, 44 + 2 * i));
  // 1000 samples is 62.5 ms at 16000 per second.
  EXPECT_GT(firstLoud(file), 1000u);  // 16000 per second: over 60 ms

  TtsSetOutputFile("");
  auto sink = std::make_shared<FakeSink>();
  TtsSetSampleSink(sink);
  ASSERT_TRUE(OpenShipped());
  ASSERT_TRUE(TtsSpeak("casa"));
  EXPECT_GT(firstLoud(sink->samples), 0u);  // a lead-in stays
  EXPECT_LE(firstLoud(sink->samples), 80u);
  // The sink's length should equal the file's with its lead silence swapped for the sink's short
  // lead-in, within 16 samples (1 ms).
  EXPECT_NEAR(static_cast<double>(sink->samples.size()),
              static_cast<double>(file.size() - firstLoud(file) + firstLoud(sink->samples)), 16.0);

  // A text of pauses alone still plays at least the shortest image.
  auto pauses = std::make_shared<FakeSink>();
  TtsSetSampleSink(pauses);
  ASSERT_TRUE(TtsSpeak(", ."));
  ASSERT_FALSE(pauses->images.empty());
  EXPECT_GE(pauses->images[0], 128u);
}

TEST_F(EngineTest, StopDuringSpeechDropsTheRestAndTheNextTextIsWhole) {
  auto sink = std::make_shared<FakeSink>();
  TtsSetSampleSink(sink);
  ASSERT_TRUE(OpenShipped());
  std::string longText;
  for (int i = 0; i < 20; ++i) longText += "Esta frase \xE9 longa e ser\xE1 interrompida no meio. ";
  // The sink stops the engine from inside its second Write, so exactly two images arrive.
  sink->stopAfter = 2;
  TtsSpeak(longText);
  EXPECT_EQ(sink->images.size(), 2u);

  auto fresh = std::make_shared<FakeSink>();
  TtsSetSampleSink(fresh);
  ASSERT_TRUE(TtsSpeak(kSentences));
  auto reference = std::make_shared<FakeSink>();
  TtsSetSampleSink(reference);
  ASSERT_TRUE(TtsSpeak(kSentences));
  // Nothing of the stopped text leaks into the next one.
  EXPECT_NEAR(static_cast<double>(fresh->samples.size()), static_cast<double>(reference->samples.size()), 1600.0);
}

// A long text is made in pieces, so memory follows a piece, not the text:
// every piece is heard, once and in order, as if the text were made whole.
TEST_F(EngineTest, ALongTextIsSpokenWholeInPieces) {
  std::string half;
  for (int i = 0; i < 500; ++i) half += "Sim. ";  // 2500 bytes: one piece
  auto one = std::make_shared<FakeSink>();
  TtsSetSampleSink(one);
  ASSERT_TRUE(OpenShipped());
  ASSERT_TRUE(TtsSpeak(half));
  std::string whole;
  for (int i = 0; i < 4; ++i) whole += half;  // 10,000 bytes: two pieces or more
  auto four = std::make_shared<FakeSink>();
  TtsSetSampleSink(four);
  ASSERT_TRUE(TtsSpeak(whole));
  // Four copies of the one-piece text should take four times its samples, within 1%, showing no
  // piece is lost, repeated or padded.
  const double expected = 4.0 * static_cast<double>(one->samples.size());
  EXPECT_NEAR(static_cast<double>(four->samples.size()), expected, expected * 0.01);
}

TEST_F(EngineTest, OpeningFailsCleanly) {
  // An unrunnable MBROLA program fails the open and leaves the engine closed.
  TtsSetMbrolaProgram("/nonexistent/mbrola");
  EXPECT_FALSE(OpenShipped());
  EXPECT_FALSE(TtsIsOpen());
  TtsSetMbrolaProgram("");
  EXPECT_FALSE(OpenWith("/nonexistent/voice", kData + "portug.nrl", kData + "portug.exc", kData + "portug.abr",
                        kData + "portug.pro", kData + "portug.dfn"));

  struct Case {
    int missing;
    const char* failure;
  };
  // A missing nrl or exc file gives the same database message, a missing pro or dfn file the same
  // prosody message, and the abr file its own.
  const Case cases[] = {{0, "Erro na base de dados de portugu\xEAs"},
                        {1, "Erro na base de dados de portugu\xEAs"},
                        {2, "Erro no arquivo de abreviaturas"},
                        {3, "Erro no arquivo de pros\xF3" "dia"},
                        {4, "Erro no arquivo de pros\xF3" "dia"}};
  for (const Case& c : cases) {
    std::string files[5] = {kData + "portug.nrl", kData + "portug.exc", kData + "portug.abr", kData + "portug.pro",
                            kData + "portug.dfn"};
    files[c.missing] = "/nonexistent/file";
    EXPECT_FALSE(OpenWith("", files[0], files[1], files[2], files[3], files[4])) << c.missing;
    EXPECT_EQ(TtsFailureText(), c.failure);
    // After a failed open, speaking fails too.
    EXPECT_FALSE(TtsSpeak("casa"));
    TtsClose();
  }

  // An output file that cannot be created makes the open fail.
  TtsSetOutputFile("/nonexistent/dir/out.wav");
  EXPECT_FALSE(OpenShipped());
  TtsClose();
}

TEST_F(EngineTest, OutputFileNameTakesEffectAtTheNextOpen) {
  auto sink = std::make_shared<FakeSink>();
  TtsSetSampleSink(sink);
  ASSERT_TRUE(OpenShipped());
  std::string wav = Tmp("late.wav");
  // Set after the open, so this run still plays to the sink and the file must not yet exist.
  TtsSetOutputFile(wav);
  ASSERT_TRUE(TtsSpeak("casa"));
  EXPECT_FALSE(sink->samples.empty());
  struct stat st {};
  EXPECT_NE(stat(wav.c_str(), &st), 0);
  TtsClose();
  ASSERT_TRUE(OpenShipped());
  ASSERT_TRUE(TtsSpeak("casa"));
  TtsStop();  // nothing in file mode
  TtsClose();
  // More than the 44-byte header plus 3200 bytes, that is over 0.1 s of sound written after the
  // reopen.
  EXPECT_GT(ReadAll(wav).size(), 44u + 3200u);
}

}  // namespace
}  // namespace zentril
