// The audio outputs: the WAV file sink, ALSA through its file plugin (no
// sound card needed), sample conversion, and the reading of WAV headers
// that come from outside.
#include <gtest/gtest.h>
#include <time.h>

#include <fstream>
#include <sstream>

#include "platform/audio.h"
#include "speech/wavefile.h"
#include "tests/common/scoped_env.h"
#include "tests/common/temp_folder.h"

namespace zentril {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class AudioTest : public ::testing::Test {
 protected:
  const testing::TempFolder folder_{"audio"};
  const std::string dir_ = folder_.path();
};

std::vector<uint8_t> Ramp(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 % 251);
  return v;
}

TEST_F(AudioTest, WavSinkKeepsTheSamplesAndConvertsLaterFormats) {
  const std::string path = dir_ + "/out.wav";
  auto speech = MakeWavAudio(path);
  auto tone = MakeWavAudio(path);  // a second output shares the file
  ASSERT_TRUE(speech->Open({11025, 1, 8}));
  const auto ramp = Ramp(1000);
  ASSERT_TRUE(speech->Write(ramp.data(), ramp.size()));
  EXPECT_EQ(speech->TakeDone(), 1);  // heard at once
  EXPECT_FALSE(speech->RealTime());
  // 16-bit stereo at twice the rate: two frames become one 8-bit sample.
  ASSERT_TRUE(tone->Open({22050, 2, 16}));
  const int16_t loud[8] = {16384, 16384, 16384, 16384, -16384, -16384, -16384, -16384};
  tone->Write(reinterpret_cast<const uint8_t*>(loud), sizeof loud);

  const auto info = ParseWavImage(reinterpret_cast<const uint8_t*>(ReadAll(path).data()), ReadAll(path).size());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->format, (AudioFormat{11025, 1, 8}));
  EXPECT_EQ(info->dataOffset, 44u);
  const std::string data = ReadAll(path).substr(44);
  ASSERT_EQ(data.size(), 1002u);
  EXPECT_EQ(data.substr(0, 1000), std::string(ramp.begin(), ramp.end()));
  EXPECT_EQ(static_cast<uint8_t>(data[1000]), 192);  // +0.5
  EXPECT_EQ(static_cast<uint8_t>(data[1001]), 64);   // -0.5
}

TEST(ConvertPcm, BitsChannelsAndRates) {
  const uint8_t eight[4] = {0, 128, 255, 64};
  const auto sixteen = ConvertPcm(eight, 4, {11025, 1, 8}, {11025, 1, 16});
  ASSERT_EQ(sixteen.size(), 8u);
  EXPECT_EQ(static_cast<int16_t>(sixteen[0] | sixteen[1] << 8), -32768);
  EXPECT_EQ(static_cast<int16_t>(sixteen[2] | sixteen[3] << 8), 0);
  EXPECT_EQ(static_cast<int16_t>(sixteen[6] | sixteen[7] << 8), -16384);
  // Mono to stereo copies; halving the rate keeps every other frame.
  EXPECT_EQ(ConvertPcm(eight, 4, {8000, 1, 8}, {8000, 2, 8}), (std::vector<uint8_t>{0, 0, 128, 128, 255, 255, 64, 64}));
  EXPECT_EQ(ConvertPcm(eight, 4, {16000, 1, 8}, {8000, 1, 8}), (std::vector<uint8_t>{0, 255}));
  // Formats that are not PCM we play give nothing.
  EXPECT_TRUE(ConvertPcm(eight, 4, {11025, 3, 8}, {11025, 1, 8}).empty());
  EXPECT_TRUE(ConvertPcm(eight, 1, {11025, 1, 16}, {11025, 1, 8}).empty());
}

// ALSA's file plugin writes what reaches the device into a file, through
// the same library calls a sound card gets.
TEST_F(AudioTest, AlsaPlaysThroughTheFilePlugin) {
  const std::string raw = dir_ + "/alsa.raw";
  auto out = MakeAlsaAudio("file:FILE=" + raw + ",FORMAT=raw");
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->Open({11025, 1, 8}));
  EXPECT_TRUE(out->RealTime());
  const auto first = Ramp(8192), second = Ramp(3000);
  ASSERT_TRUE(out->Write(first.data(), first.size()));
  ASSERT_TRUE(out->Write(second.data(), second.size()));
  int done = 0;
  for (int i = 0; i < 500 && done < 2; ++i) {
    done += out->TakeDone();
    timespec t{0, 5000000};
    ::nanosleep(&t, nullptr);
  }
  EXPECT_EQ(done, 2);
  out->Close();
  const std::string heard = ReadAll(raw);
  std::string expected(first.begin(), first.end());
  expected.append(second.begin(), second.end());
  ASSERT_GE(heard.size(), expected.size());
  EXPECT_EQ(heard.substr(0, expected.size()), expected);
}

TEST_F(AudioTest, AlsaResetDropsWhatIsQueued) {
  auto out = MakeAlsaAudio("file:FILE=" + dir_ + "/r.raw,FORMAT=raw");
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->Open({11025, 1, 8}));
  const auto block = Ramp(8192);
  for (int i = 0; i < 5; ++i) out->Write(block.data(), block.size());
  out->Reset();
  EXPECT_EQ(out->TakeDone(), 5);  // every block comes back at once
  EXPECT_EQ(out->TakeDone(), 0);
}

// A device missing now (no sound server yet) is silence, looked for again
// later; the program's own choice always waits for it that way.
TEST(AudioChoice, MissingDevicesAreSilentUntilTheyAppear) {
  EXPECT_EQ(MakeAlsaAudio("no_such_device_here"), nullptr);
  auto chosen = [] {
    const testing::ScopedEnv device("ZENTRIL_AUDIO", "alsa:no_such_device_here");
    return MakeAudioOutput();
  }();
  auto waiting = MakeAlsaAudio("no_such_device_here", true);
  for (AudioOutput* out : {chosen.get(), waiting.get()}) {
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->Open({11025, 1, 8}));
    EXPECT_FALSE(out->RealTime());  // nothing to wait for
    const uint8_t s[4] = {1, 2, 3, 4};
    EXPECT_TRUE(out->Write(s, 4));
    EXPECT_TRUE(out->Write(s, 4));
    EXPECT_EQ(out->TakeDone(), 2);  // heard at once, nobody waits
    out->Loop(s, 4);
    out->Reset();
    EXPECT_EQ(out->TakeDone(), 0);
    EXPECT_FALSE(out->Open({11025, 3, 8}));  // not a format we play
  }
}

// ---- WAV headers from outside ----------------------------------------------

std::string Le32(uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}

std::string Wav(const std::string& fmtTag, uint32_t fmtLength, const std::string& chunks, uint16_t bits = 8,
                uint16_t channels = 1) {
  std::string fmt;
  fmt += std::string{1, 0} + std::string{static_cast<char>(channels), 0};
  fmt += Le32(11025) + Le32(11025 * channels * bits / 8);
  fmt += std::string{static_cast<char>(channels * bits / 8), 0, static_cast<char>(bits), 0};
  fmt.resize(fmtLength, '\0');
  return "RIFF" + Le32(0) + "WAVE" + fmtTag + Le32(fmtLength) + fmt + chunks;
}

std::optional<WavInfo> Parse(const std::string& image) {
  return ParseWavImage(reinterpret_cast<const uint8_t*>(image.data()), image.size());
}

TEST(WavHeader, ChunksAreWalkedAndLiesRefused) {
  const std::string samples(100, '\x80');
  auto ok = Parse(Wav("fmt ", 16, "data" + Le32(100) + samples));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->dataOffset, 44u);
  EXPECT_EQ(ok->dataBytes, 100u);
  // A LIST chunk (odd length, padded) before the data; names without case.
  auto list = Parse(Wav("FMT ", 18, "LIST" + Le32(5) + "abcde" + std::string(1, '\0') + "DATA" + Le32(100) + samples));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->dataOffset, 20u + 18 + 8 + 6 + 8);
  // 16-bit stereo: only whole frames.
  auto odd = Parse(Wav("fmt ", 16, "data" + Le32(99) + samples, 16, 2));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->dataBytes, 96u);

  const struct {
    const char* why;
    std::string image;
  } refused[] = {
      {"shorter than a header", "RIFF" + Le32(0) + "WAVEfmt "},
      {"not RIFF", "RIFX" + Wav("fmt ", 16, "data" + Le32(100) + samples).substr(4)},
      {"no fmt at 12", Wav("junk", 16, "data" + Le32(100) + samples)},
      {"format length past the end", Wav("fmt ", 16, "data" + Le32(100) + samples).replace(16, 4, Le32(500))},
      {"data longer than the file", Wav("fmt ", 16, "data" + Le32(101) + samples)},
      {"data length lies hugely", Wav("fmt ", 16, "data" + Le32(0xFFFFFFFFu) + samples)},
      {"chunk past the end", Wav("fmt ", 16, "LIST" + Le32(0x7FFFFFFF) + samples)},
      {"no data chunk", Wav("fmt ", 16, "LIST" + Le32(4) + "abcd" + std::string(40, 'x'))},
      {"24-bit samples", Wav("fmt ", 16, "data" + Le32(99) + samples, 24)},
      {"no channels", Wav("fmt ", 16, "data" + Le32(100) + samples, 8, 0)},
      {"format chunk too short", Wav("fmt ", 12, "data" + Le32(100) + samples)},
  };
  for (const auto& r : refused) EXPECT_FALSE(Parse(r.image)) << r.why;
}

TEST_F(AudioTest, FilesAreReadInPiecesWithinTheirData) {
  const std::string samples = "0123456789";
  const std::string path = dir_ + "/f.wav";
  // Data followed by a trailing chunk that must not be read as samples.
  std::ofstream(path, std::ios::binary) << Wav("fmt ", 16, "data" + Le32(10) + samples + "LIST" + Le32(4) + "tail");
  WavFileReader r;
  ASSERT_TRUE(r.Open(path));
  EXPECT_EQ(r.Read(4), (std::vector<uint8_t>{'0', '1', '2', '3'}));
  const auto rest = r.Read(100);
  EXPECT_EQ(std::string(rest.begin(), rest.end()), "456789");
  EXPECT_TRUE(r.Read(100).empty());

  // The same file cut short inside its data is refused whole.
  const std::string whole = ReadAll(path);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, 48);
  EXPECT_FALSE(WavFileReader().Open(path));
  EXPECT_FALSE(WavFileReader().Open(dir_));  // a folder
  EXPECT_FALSE(WavFileReader().Open(dir_ + "/none.wav"));
}

}  // namespace
}  // namespace zentril
