/*
 * Checks that the echo calls write text to the console, speak it and copy it into a screen
 * recording file while recording is on. Each toggle of screen recording switches it on or off,
 * announcing the file's path aloud and on screen. The fixture moves the working directory into the
 * test directory so the recording file is created there. It also resets recording state around
 * each test, because a run keeps one recording file name between toggles. Recordings() finds the
 * files by their name prefix.
 */
#include "console/echo.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "console/crt.h"
#include "tests/unit/console/console_test_util.h"

namespace zentril {
namespace {

namespace fs = std::filesystem;
using testing::PlainConsoleTest;
using testing::ReadFile;

class EchoTest : public PlainConsoleTest {
 protected:
  void SetUp() override {
    PlainConsoleTest::SetUp();
    // Recording state is reset before the directory change, so no earlier recording carries into
    // this test.
    ResetScreenRecording();
    oldCwd_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    ResetScreenRecording();
    fs::current_path(oldCwd_);
    PlainConsoleTest::TearDown();
  }
  std::vector<fs::path> Recordings() const {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().rfind("ZtTela-", 0) == 0) files.push_back(e.path());
    return files;
  }
  fs::path oldCwd_;
};

TEST_F(EchoTest, WritesSpeaksAndRecords) {
  Input("linha lida\r");
  RecordLine("not recording");
  EchoWrite("Ol\xE1 ");
  EXPECT_TRUE(Recordings().empty());

  // The first toggle creates the file, so before it nothing is written to disk, not even by
  // RecordLine.
  ToggleScreenRecording();
  ASSERT_TRUE(ScreenRecordingActive());
  const auto files = Recordings();
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0].filename().string();
  // Only the length of the name is checked, since it carries the run's date and time.
  EXPECT_EQ(name.size(), std::string("ZtTela-2025-01-02@03-04-05.txt").size());
  EXPECT_EQ(name.substr(name.size() - 4), ".txt");

  EchoWrite("a\xE7\xE3o");
  EchoLn();
  EchoWriteLn("fim");
  RecordText("[r]");
  // An empty RecordLine ends the line RecordText began, which gives "[r]\n" in the file.
  RecordLine("");
  std::string line;
  // The line typed is written to the file, but it is spoken key by key rather than as one phrase.
  EchoReadLn(line);
  EXPECT_EQ(line, "linha lida");
  ToggleScreenRecording();
  EXPECT_FALSE(ScreenRecordingActive());
  EchoWriteLn("after");

  // UTF-8 with LF, as other Linux programs read text.
  EXPECT_EQ(ReadFile(files[0]), "a\xC3\xA7\xC3\xA3o\nfim\n[r]\nlinha lida\n");
  // The messages carry the canonical path, so it is compared that way rather than as dir_ is
  // spelled.
  const std::string path = fs::canonical(files[0]).string();
  EXPECT_EQ(Stdout(), "Ol\xC3\xA1 Gravando tela em " + path + "\na\xC3\xA7\xC3\xA3o\nfim\nlinha lida\n" +
                          "Tela Gravada em: " + path + "\nafter\n");
  // Starting and stopping are heard, with where the file is.
  std::vector<std::string> expected = {"speak Ol\xC3\xA1 ", "speak Gravando tela em " + path,
                                       "speak a\xC3\xA7\xC3\xA3o", "speak fim"};
  for (char c : std::string("linha lida")) expected.push_back(std::string("char ") + c);  // typing is echoed
  expected.push_back("speak Tela Gravada em: " + path);
  expected.push_back("speak after");
  EXPECT_EQ(SpeechLog(), expected);
}

TEST_F(EchoTest, SecondRecordingOfARunAppendsToTheFirstFile) {
  Input("");
  ToggleScreenRecording();
  EchoWriteLn("one");
  ToggleScreenRecording();
  // Switching back on in the same run reopens the same file and appends to it, so there is still
  // one file.
  ToggleScreenRecording();
  EchoWriteLn("two");
  ToggleScreenRecording();
  const auto files = Recordings();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(ReadFile(files[0]), "one\ntwo\n");
}

TEST_F(EchoTest, UnwritableFileLeavesRecordingOffAndSaysSo) {
  Input("");
  ToggleScreenRecording();  // the name of the run is now fixed
  ToggleScreenRecording();
  const auto files = Recordings();
  ASSERT_EQ(files.size(), 1u);
  fs::remove(files[0]);
  // A directory now has the file's name, so reopening it for appending fails.
  fs::create_directory(files[0]);  // the file cannot be opened any more
  const std::string before = Stdout();
  ToggleScreenRecording();
  EXPECT_FALSE(ScreenRecordingActive());
  // The failure message names the absolute path.
  const std::string message = "N\xC3\xA3o foi poss\xC3\xADvel gravar a tela em " + fs::absolute(files[0]).string();
  EXPECT_EQ(Stdout(), before + message + "\n");
  EXPECT_EQ(SpeechLog().back(), "speak " + message);
}

}  // namespace
}  // namespace zentril
