#include "console/echo.h"
#include "platform/text.h"
#include "speech/speech.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/paths.h"
#include "platform/power.h"
#include "tests/common/scoped_env.h"
#include "tests/common/temp_folder.h"
#include "tests/unit/console/console_test_util.h"

namespace zentril {
namespace {

namespace fs = std::filesystem;
using testing::ConsoleTest;
using testing::ScopedEnv;
using testing::TempFolder;

class SpeechTest : public ConsoleTest {
 protected:
  std::string Settings() const override {
    return "[TRADUTOR]\nDIRLETRAS=" + dir_ + "/Letras\nDIRDIFONES=" + dir_ + "/nenhuma\nVELOCIDADE=4\n";
  }
  void SetUp() override {
    ConsoleTest::SetUp();
    fs::create_directories(dir_ + "/Letras");
    fs::create_directories(dir_ + "/msgs");
    std::ofstream(dir_ + "/Letras/_DEL.wav") << "x";
    std::ofstream(dir_ + "/msgs/Bemvindo.WAV") << "x";
    InitSpeech(0, dir_ + "/msgs");
  }
};

// Blank and empty texts log nothing, and CR and LF each become one space, giving "a  b". A control
// character logs as "#13", and a high byte is logged as two bytes.
TEST_F(SpeechTest, RequestsGoToTheLog) {
  Speak("Ol\xE1, mundo");
  Speak("   ");
  Speak("");
  Speak("a\r\nb");
  SpeakChar('x');
  SpeakChar(233);
  SpeakChar(13);
  PlayRecorded("_DEL");
  PlayWaveFile("c:\\orvane\\som\\x.wav");
  Click();
  Beep();
  Spell("abc");
  const std::vector<std::string> expected = {
      "speak Ol\xC3\xA1, mundo", "speak a  b", "char x", "char \xC3\xA9", "char #13", "recorded _DEL",
      "wave c:\\orvane\\som\\x.wav", "click", "beep", "spell abc"};
  EXPECT_EQ(SpeechLog(), expected);
}

// The queued key stops Spell before it is logged, and it stays queued until Beep discards it. Only
// the beep reaches the log.
TEST_F(SpeechTest, QueuedKeysStopSpellingAndBeepDiscardsThem) {
  PushKey('k');
  Spell("abc");
  EXPECT_FALSE(SpeechBusy());
  EXPECT_TRUE(KeyQueued());  // the key that stops speech stays queued
  Beep();
  EXPECT_FALSE(KeyQueued());
  PushKey('k');
  FlushKeys();
  EXPECT_FALSE(KeyQueued());
  const std::vector<std::string> expected = {"beep"};
  EXPECT_EQ(SpeechLog(), expected);
}

TEST_F(SpeechTest, ReadKeyEchoSpeaksTheKey) {
  PushKey('q');
  EXPECT_EQ(ReadKeyEcho(), 'q');
  EXPECT_EQ(SpeechLog(), std::vector<std::string>{"char q"});
}

// Names with a leading underscore are looked up only in the letters folder, others only in the
// program folder, in either case ignoring letter case.
TEST_F(SpeechTest, RecordedFilesComeFromTheLettersOrTheProgramFolder) {
  EXPECT_TRUE(RecordedExists("_DEL"));
  EXPECT_TRUE(RecordedExists("_del"));       // found ignoring case
  EXPECT_FALSE(RecordedExists("Bemvindo_"));
  EXPECT_TRUE(RecordedExists("BEMVINDO"));
  EXPECT_FALSE(RecordedExists("DEL"));       // not in the program folder
  EXPECT_FALSE(RecordedExists("_Bemvindo"));  // not in the letters folder
  EXPECT_EQ(SpeechProgramFolder(), dir_ + "/msgs\\");
}

// A speed of 2 is kept, but 9 and a setting of 0 both fall back to 3. An empty folder clears the
// program folder.
TEST_F(SpeechTest, SpeedComesFromTheArgumentOrTheSettings) {
  EXPECT_EQ(SpeechSpeed(), 4);
  InitSpeech(2, "");
  EXPECT_EQ(SpeechSpeed(), 2);
  InitSpeech(9, "");
  EXPECT_EQ(SpeechSpeed(), 3);
  WriteSettings("[TRADUTOR]\nVELOCIDADE=0\n");
  InitSpeech(0, "");
  EXPECT_EQ(SpeechSpeed(), 3);
  EXPECT_EQ(SpeechProgramFolder(), "");
}

// Rows and the transcript follow the line breaks, while the log keeps each text as given, trailing
// space included.
TEST_F(SpeechTest, WriteSpeakShowsAndSpeaks) {
  WriteSpeak("um ");
  WriteLnSpeak("dois");
  WriteSpeak("tr\xEAs");
  EXPECT_EQ(Row(1), "um dois");
  EXPECT_EQ(Row(2), "tr\xEAs");
  EXPECT_EQ(transcript_, "um dois\ntr\xEAs");
  const std::vector<std::string> expected = {"speak um ", "speak dois", "speak tr\xC3\xAAs"};
  EXPECT_EQ(SpeechLog(), expected);
}

// Only the shape is checked, as the clock moves: HH:MM and DD/MM/20YY.
TEST_F(SpeechTest, TimeAndDateAreSpokenAsText) {
  SpeakTime();
  SpeakDate();
  const auto log = SpeechLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_THAT(log[0], ::testing::MatchesRegex("speak [0-2][0-9]:[0-5][0-9]"));
  EXPECT_THAT(log[1], ::testing::MatchesRegex("speak [0-3][0-9]/[01][0-9]/20[0-9][0-9]"));
}

// Each tone maps to dtmf_<char>.wav in the letters folder, '*' becomes X, and 'a' plays nothing.
TEST_F(SpeechTest, TelephoneTonesPlayTheirFiles) {
  PlayDtmf("1*#a");
  const std::vector<std::string> expected = {"wave " + dir_ + "/Letras\\dtmf_1.wav",
                                             "wave " + dir_ + "/Letras\\dtmf_X.wav",
                                             "wave " + dir_ + "/Letras\\dtmf_#.wav"};
  EXPECT_EQ(SpeechLog(), expected);
}

// Stands in for the desktop's document opener (looked up in PATH) while it
// lives: a script first in PATH that notes each document it is started with.
class StandInOpener {
 public:
  // The script adds its arguments as one line to the notes file on each run. chmod makes it
  // runnable, and ScopedEnv puts PATH back when the opener is destroyed.
  explicit StandInOpener(const std::string& folder) : notes_(folder + "/opened") {
    const std::string bin = folder + "/bin";
    fs::create_directories(bin);
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << notes_ << "'\n";
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    const char* path = std::getenv("PATH");
    path_.emplace("PATH", bin + ":" + (path ? path : "/usr/bin:/bin"));
  }
  // The notes file exists only once the script has run at least once.
  bool Started() const { return fs::exists(notes_); }
  // Every document it was started with, sorted, once all of `wanted` are
  // among them or five seconds have passed.
  std::vector<std::string> Opened(std::vector<std::string> wanted) const {
    std::vector<std::string> lines;
    std::sort(wanted.begin(), wanted.end());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      lines.clear();
      std::istringstream in(testing::ReadFile(notes_));
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      std::sort(lines.begin(), lines.end());
      if (std::includes(lines.begin(), lines.end(), wanted.begin(), wanted.end()) ||
          std::chrono::steady_clock::now() > deadline)
        return lines;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  std::string notes_;
  std::optional<ScopedEnv> path_;
};

TEST_F(SpeechTest, OpenHelpWithoutADisplayDoesNothing) {
  const StandInOpener opener(dir_);
  // This is not const because Set gives it a display later; Wayland stays unset.
  ScopedEnv display("DISPLAY", std::nullopt);
  const ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  OpenHelp("manual.txt");
  OpenHelp("https://example.org");
  EXPECT_FALSE(opener.Started());
  // With a display the opener is started. Had it been started above, it
  // would have been before these, and its documents would be noted too.
  display.Set(":99");
  OpenHelp("ajuda.txt");
  OpenHelp("https://example.org/ajuda");
  const std::vector<std::string> opened = {"ajuda.txt", "https://example.org/ajuda"};
  // Only the two later documents may appear, and none of them reaches the speech log.
  EXPECT_EQ(opener.Opened(opened), opened);
  EXPECT_TRUE(SpeechLog().empty());
}

TEST(UpCaseAccented, Table) {
  // ASCII letters and the listed high bytes go to their upper forms, which here are 0x20 lower.
  EXPECT_EQ(UpCaseAccented("abc xyz"), "ABC XYZ");
  EXPECT_EQ(UpCaseAccented("\xE0\xE7\xE3\xFE\xFF\xF7"), "\xC0\xC7\xC3\xDE\xDF\xD7");
  // Bytes with no listed upper form, digits and punctuation pass through unchanged.
  EXPECT_EQ(UpCaseAccented("\xDF\x9A 1-{"), "\xDF\x9A 1-{");
}

TEST(Power, BatteryAndMainsFromSysfs) {
  const TempFolder folder("power");
  const std::string& root = folder.path();
  // An empty root, or mains alone, reports no battery.
  EXPECT_FALSE(ReadPowerStatus(root).hasBattery);
  auto put = [&](const std::string& file, const std::string& text) {
    fs::create_directories(fs::path(root + "/" + file).parent_path());
    std::ofstream(root + "/" + file) << text << "\n";
  };
  put("AC/type", "Mains");
  put("AC/online", "1");
  EXPECT_FALSE(ReadPowerStatus(root).hasBattery);
  EXPECT_FALSE(ReadPowerStatus(root).mainsOffline);
  put("BAT0/type", "Battery");
  put("BAT0/capacity", "57");
  EXPECT_EQ(ReadPowerStatus(root).percent, 57);
  put("BAT0/energy_now", "30000");
  put("BAT0/energy_full", "40000");
  put("BAT1/type", "Battery");
  put("BAT1/energy_now", "10000");
  put("BAT1/energy_full", "40000");
  // When there are energy files, the percent comes from the totals of both batteries, not from
  // capacity: (30000+10000)/(40000+40000) gives 50, not 57.
  PowerStatus p = ReadPowerStatus(root);
  EXPECT_TRUE(p.hasBattery);
  EXPECT_EQ(p.percent, 50);
  put("AC/online", "0");
  EXPECT_TRUE(ReadPowerStatus(root).mainsOffline);
}

}  // namespace
}  // namespace zentril
