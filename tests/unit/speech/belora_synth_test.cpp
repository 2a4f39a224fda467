/*
 * Tests the Belora voice's front-end side: reading its settings, the rate and pitch factors, the
 * data path it builds, and opening, speaking and closing through the shared TTS layer. Each test
 * writes its settings with UseIni, which points NAVORE_INI at one file in a temp folder and
 * reloads the settings. TearDown closes the engine, restores the environment and reloads again, so
 * no open engine or test settings carry over to the next test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/settings.h"
#include "speech/belora_synth.h"
#include "tests/common/scoped_env.h"
#include "tests/common/temp_folder.h"
#include "tts/tts.h"

namespace zentril {
namespace {

// The front end's side of the Belora voice: [BELORATTS] settings, the rate
// and pitch it hands over, and a clean failure that leaves nothing open.
class SynthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This runs before every test body, so even the pure factor checks are skipped when the voice
    // file is not readable.
    if (access("/usr/share/mbrola/br4/br4", R_OK) != 0) GTEST_SKIP() << "mbrola-br4 is not installed";
  }
  void TearDown() override {
    // The engine is closed first so a test that stopped midway leaves nothing open. The env var is
    // reset before the reload; reloading first would read the test's file again.
    TtsClose();
    iniEnv_.reset();
    ReloadSettings();
  }
  void UseIni(const std::string& body) {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // ReloadSettings reads it.
    std::ofstream(ini_) << body;
    // The env var is set only on the first call; later calls just overwrite the same file.
    if (!iniEnv_) iniEnv_.emplace("NAVORE_INI", ini_);
    ReloadSettings();
  }

  const testing::TempFolder folder_{"belora-synth"};
  // This depends on folder_ being declared, and so built, before it.
  const std::string ini_ = folder_ / "Navore.ini";
  std::optional<testing::ScopedEnv> iniEnv_;
};

TEST_F(SynthTest, DefaultsFindTheShippedData) {
  UseIni("[NAVORE]\r\n");
  BeloraSettings s = BeloraReadSettings();
  EXPECT_EQ(s.voice, "br4");
  EXPECT_EQ(s.base, "portug");
  EXPECT_EQ(s.dir.back(), '\\');
  ASSERT_TRUE(BeloraSynthOpen(0, 0, "")) << TtsFailureText();
  EXPECT_TRUE(TtsIsOpen());
  // Rate 0 and pitch 0 give 0.8 and 1.0: "e" of 85 ms stressed is 98 ms.
  EXPECT_NE(TtsMbrolaText("Ele").find("\ne 98 "), std::string::npos) << TtsMbrolaText("Ele");
  EXPECT_TRUE(BeloraSynthSpeak("Ol\xE1."));
  EXPECT_FALSE(BeloraSynthBusy(true));
  BeloraSynthClose();
  EXPECT_FALSE(TtsIsOpen());
}

TEST_F(SynthTest, RateAndPitchFactors) {
  EXPECT_DOUBLE_EQ(BeloraDurationFactor(0), 0.8);
  EXPECT_DOUBLE_EQ(BeloraDurationFactor(3), 0.6);
  EXPECT_DOUBLE_EQ(BeloraPitchFactor(0), 1.0);
  EXPECT_DOUBLE_EQ(BeloraPitchFactor(11), 2.0);
}

TEST_F(SynthTest, SettingsNameTheFilesAndAFailureClosesEverything) {
  UseIni("[BELORATTS]\r\nDIR=c:\\orvane\\belora\r\nBASE=nenhum\r\n");
  BeloraSettings s = BeloraReadSettings();
  EXPECT_EQ(s.dir, "c:\\orvane\\belora\\");
  // The backslashed DIR must still give a path with forward slashes, ending in BASE plus the
  // extension.
  EXPECT_NE(BeloraDataPath(s, ".nrl").find("/belora/nenhum.nrl"), std::string::npos);
  // BASE names data that is not there, so opening fails, sets the failure text and leaves no
  // engine open.
  EXPECT_FALSE(BeloraSynthOpen(0, 0, ""));
  EXPECT_EQ(TtsFailureText(), "Erro na base de dados de portugu\xEAs");
  EXPECT_FALSE(TtsIsOpen());

  // This overwrites the same file; a bad MBROLA_DB alone is also enough to fail the open.
  UseIni("[BELORATTS]\r\nMBROLA_DB=nenhuma\r\n");
  EXPECT_FALSE(BeloraSynthOpen(0, 0, ""));
}

}  // namespace
}  // namespace zentril
