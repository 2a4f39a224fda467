// The voices a fresh installation speaks with: the zentril program runs the
// script tests/scripts/voz/voz.pro with the Belora engine, with the built-in
// diphone voice, and with the shipped settings file, and the sound that
// reaches a WAV file is checked.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "speech/wavefile.h"
#include "tests/common/temp_folder.h"

namespace zentril {
namespace {

namespace fs = std::filesystem;

// The source tree, whose location the build gives through ZENTRIL_SOURCE_DIR. It holds the data,
// the script and the shipped settings.
const std::string kRoot = ZENTRIL_SOURCE_DIR;

// Reads a whole file in binary. A file that is missing gives an empty string, so the comparisons
// fail instead of throwing.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Belora tests need both the mbrola command on PATH and the br4 voice file.
bool HaveMbrola() {
  return std::system("command -v mbrola > /dev/null 2>&1") == 0 && fs::exists("/usr/share/mbrola/br4/br4");
}

class VoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The zentril binary is looked for one directory above the directory that holds this test
    // executable.
    zentril_ = (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "zentril").string();
    ASSERT_TRUE(fs::exists(zentril_)) << zentril_;
    // The speech data made by the setup script is not in the source tree, so without it the test
    // is skipped rather than failed.
    for (const std::string& made : {kRoot + "/data/generated/difones/DIFONES2.IND", kRoot + "/data/generated/letras"})
      if (!fs::exists(made))
        GTEST_SKIP() << "needs the generated speech data, made by tools/setup.sh (not found: " << made << ")";
  }
  // Runs the script with the settings; returns the exit status.
  int RunScript(const std::string& ini) {
    // The command runs inside the script's directory, with the audio going to out.wav and a speech
    // log. Standard input is /dev/null so the run cannot wait for keys, and timeout ends a hung
    // run after 60 seconds. Paths are single-quoted so that blanks survive the shell.
    const std::string command = "cd '" + kRoot + "/tests/scripts/voz' && ZENTRIL_CONSOLE=plain ZENTRIL_AUDIO=wav:'" +
                                dir_ + "/out.wav' ZENTRIL_SPEECH_LOG='" + dir_ + "/speech' NAVORE_ROOT='" + kRoot +
                                "/data' NAVORE_INI='" + ini + "' timeout 60 '" + zentril_ + "' voz.pro < /dev/null > '" +
                                dir_ + "/out' 2> '" + dir_ + "/err'";
    // Returns the raw wait status. Callers compare it with 0, or take it apart with WIFEXITED and
    // WEXITSTATUS.
    return std::system(command.c_str());
  }
  // Writes the settings to Navore.ini in the temporary folder, replacing the previous body. The
  // temporary stream closes at the end of the statement, before any run reads the file.
  std::string Settings(const std::string& body) {
    const std::string ini = dir_ + "/Navore.ini";
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << body;
    return ini;
  }
  // The rate of the WAV the run wrote: 16000 from Belora, 11025 from the
  // built-in voice and the recordings.
  int Rate() const {
    const std::string bytes = ReadAll(dir_ + "/out.wav");
    const auto info = ParseWavImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // A WAV that cannot be parsed gives rate 0, which fails the comparison.
    return info ? info->format.rate : 0;
  }
  // Samples that differ from silence in the WAV the run wrote.
  size_t Sounding() const {
    const std::string bytes = ReadAll(dir_ + "/out.wav");
    const auto info = ParseWavImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!info) return 0;
    size_t n = 0;
    // The end is clamped to the file size, so a header that claims more data than was written
    // stops at the end of the file.
    const size_t end = std::min<size_t>(bytes.size(), info->dataOffset + info->dataBytes);
    // The loop steps one block per frame and reads only the first sample of each frame.
    for (size_t i = info->dataOffset; i < end; i += static_cast<size_t>(info->format.BlockAlign())) {
      int v = 0;
      // 8-bit samples are unsigned and centred on 128. 16-bit samples are signed little-endian and
      // divided by 256, so both formats are tested on the same 8-bit scale.
      if (info->format.bits == 8)
        v = static_cast<uint8_t>(bytes[i]) - 128;
      else
        v = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8) / 256;
      // A sample counts when it is more than 4 away from silence. For example, a 16-bit value of
      // 1280 gives 5 and counts, while 1024 gives 4 and does not.
      n += std::abs(v) > 4;
    }
    return n;
  }
  void ExpectSpoken(const std::string& what) {
    // The script prints exactly "falou". On failure, its standard error is shown.
    EXPECT_EQ(ReadAll(dir_ + "/out"), "falou\n") << what << ": " << ReadAll(dir_ + "/err");
    // The speech log must record the script's sentence as a speak entry.
    EXPECT_NE(ReadAll(dir_ + "/speech").find("speak\tO gato comeu 12 ratos, e fugiu."), std::string::npos) << what;
  }

  const testing::TempFolder folder_{"voz"};
  // dir_ is declared after folder_, so the folder exists before its path is taken.
  const std::string dir_ = folder_.path();
  std::string zentril_;
};

// The settings use Windows-style paths. The test at 225 shows them resolved under NAVORE_ROOT:
// c:\orvane\nenhuma becomes kRoot + "/data/nenhuma".
const std::string kLetters = "DIRLETRAS=c:\\orvane\\generated\\letras\n";
const std::string kBank = "DIRDIFONES=c:\\orvane\\generated\\difones\n";
const std::string kNoBank = "DIRDIFONES=c:\\orvane\\nenhuma\n";

TEST_F(VoiceTest, BuiltInVoiceSpeaksWordsWithTheBank) {
  // SAPI=N picks the built-in diphone voice.
  ASSERT_EQ(RunScript(Settings("[TRADUTOR]\n" + kLetters + kBank + "SAPI=N\n")), 0);
  ExpectSpoken("built-in");
  EXPECT_EQ(Rate(), 11025);
  EXPECT_GT(Sounding(), 10000u) << "the words made no sound";
}

TEST_F(VoiceTest, ABuiltInVoiceWithoutItsBankSaysSoAndEnds) {
  const int status = RunScript(Settings("[TRADUTOR]\n" + kLetters + kNoBank + "SAPI=N\n"));
  // The program must exit by itself, rather than being killed, and return status 1.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string out = ReadAll(dir_ + "/out");
  // The program's output is UTF-8, so the message is matched in UTF-8 bytes.
  EXPECT_NE(out.find("Erro de inicializa\xC3\xA7\xC3\xA3o: 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Banco de dados de voz: " + kRoot + "/data/nenhuma/DIFONES2\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("falou"), std::string::npos) << "the script ran without a voice";
  // Even without a voice, the failure is signalled by a beep, which is recorded in the speech log.
  EXPECT_NE(ReadAll(dir_ + "/speech").find("beep"), std::string::npos) << "the failure made no sound";
}

TEST_F(VoiceTest, AUsersFileWithOnlyAColourSpeaksAsTheShippedOne) {
  // The shipped voice fills in what the user's file leaves out.
  ASSERT_EQ(RunScript(kRoot + "/data/Navore.ini"), 0);
  // The sound made with the shipped settings is the baseline for the user files.
  const size_t shipped = Sounding();
  // A user file holding only a video colour, and an empty one.
  for (const std::string& user : {std::string("[VIDEO]\nCORLETRA=14\n"), std::string()}) {
    ASSERT_EQ(RunScript(Settings(user)), 0) << user;
    ExpectSpoken("user's file: " + user);
    EXPECT_GE(Sounding(), shipped * 9 / 10) << user;  // mute was a twentieth
  }
}

TEST_F(VoiceTest, BeloraSpeaksWhenChosen) {
  if (!HaveMbrola()) GTEST_SKIP() << "MBROLA or the br4 voice is not installed";
  // The bank points nowhere, so a run that speaks can only be using Belora, which SAPI=S with
  // TIPOSAPI=3 selects.
  ASSERT_EQ(RunScript(Settings("[TRADUTOR]\n" + kLetters + kNoBank + "SAPI=S\n[SERVFALA]\nTIPOSAPI=3\n")), 0);
  ExpectSpoken("Belora");
  EXPECT_EQ(Rate(), 16000);
  EXPECT_GT(Sounding(), 10000u) << "Belora made no sound";
}

TEST_F(VoiceTest, ShippedSettingsSpeakOutOfTheBox) {
  ASSERT_EQ(RunScript(kRoot + "/data/Navore.ini"), 0);
  ExpectSpoken("shipped settings");
  // Belora where MBROLA is installed, else the built-in voice.
  EXPECT_EQ(Rate(), HaveMbrola() ? 16000 : 11025);
  EXPECT_GT(Sounding(), 10000u);
}

}  // namespace
}  // namespace zentril
