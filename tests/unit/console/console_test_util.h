// Helpers for tests that drive the console: a temporary settings file, a
// fresh console on a back end of the test's choice, the speech log of the
// test, and key sequences written as xterm input. Each test puts back the
// environment and the settings it found and leaves the console on a back
// end that points at nothing of the test's, so the next test in the same
// process starts as it would in a fresh one.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/console_state.h"
#include "console/crt.h"
#include "platform/console_backend.h"
#include "platform/settings.h"
#include "speech/speechlog.h"
#include "tests/common/scoped_env.h"
#include "tests/common/temp_folder.h"

namespace zentril::testing {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Records what the console hands to its back end.
class RecordingBackend final : public ConsoleBackend {
 public:
  explicit RecordingBackend(std::string* transcript = nullptr, int* bells = nullptr)
      : transcript_(transcript), bells_(bells) {}
  int InputFd() const override { return -1; }
  KeyDecoderOptions DecoderOptions() const override { return {}; }
  bool TypeAhead() const override { return true; }
  bool WantsTranscript() const override { return transcript_ != nullptr; }
  void Transcript(std::string_view text) override { transcript_->append(text); }
  void Bell() override {
    if (bells_) ++*bells_;
  }

 private:
  std::string* transcript_;
  int* bells_;
};

// A temporary folder with a settings file, the speech log and a fresh
// console for every test.
class ConsoleTest : public ::testing::Test {
 protected:
  // A test may run SetUp and TearDown again for each case of a table.
  void SetUp() override {
    folder_.emplace("console");
    dir_ = folder_->path();
    iniEnv_.emplace("NAVORE_INI", dir_ + "/Navore.ini");
    SetShippedSettingsFile("");  // the test's file holds all its settings
    WriteSettings(Settings());
    logPath_ = dir_ + "/speech.log";
    logEnv_.emplace("ZENTRIL_SPEECH_LOG", logPath_);
    CloseSpeechLog();
    StartConsole();
  }
  void TearDown() override {
    // The test's back end may point into the fixture or at its files.
    UseConsoleBackend(std::make_unique<RecordingBackend>());
    CloseSpeechLog();
    logEnv_.reset();
    iniEnv_.reset();
    SetShippedSettingsFile(std::nullopt);
    ReloadSettings();
    folder_.reset();
  }
  virtual std::string Settings() const { return "[VIDEO]\nCORFUNDO=1\nCORLETRA=14\n"; }
  virtual void StartConsole() { UseConsoleBackend(std::make_unique<RecordingBackend>(&transcript_, &bells_)); }

  void WriteSettings(const std::string& text) {
    const std::string ini = dir_ + "/Navore.ini";
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << text;
    iniEnv_->Set(ini);
    ReloadSettings();
  }
  // The speech log so far, one entry per line, tabs shown as blanks.
  std::vector<std::string> SpeechLog() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(logPath_));
    for (std::string line; std::getline(in, line);) {
      for (char& c : line)
        if (c == '\t') c = ' ';
      lines.push_back(line);
    }
    return lines;
  }
  std::string Row(int y) const {
    std::string row;
    for (int x = 1; x <= 80; ++x) row += static_cast<char>(ScreenChar(x, y));
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }

  std::string dir_;
  std::string logPath_;
  std::string transcript_;
  int bells_ = 0;

 private:
  std::optional<TempFolder> folder_;
  std::optional<ScopedEnv> iniEnv_;
  std::optional<ScopedEnv> logEnv_;
};

// Key names as xterm sends them: "<Left>", "<S-End>", "<C-Right>", "<A-F1>",
// "<BS>", "<Enter>", "<^U>" (Ctrl+U); anything else is typed as it is.
inline std::string KeyBytes(std::string_view keys) {
  static const std::pair<const char*, const char*> names[] = {
      {"Left", "\x1b[D"},       {"Right", "\x1b[C"},      {"Up", "\x1b[A"},         {"Down", "\x1b[B"},
      {"Home", "\x1b[H"},       {"End", "\x1b[F"},        {"Del", "\x1b[3~"},       {"BS", "\x08"},
      {"C-BS", "\x7f"},         {"Enter", "\r"},          {"Esc", "\x1b"},          {"Tab", "\t"},
      {"S-Left", "\x1b[1;2D"},  {"S-Right", "\x1b[1;2C"}, {"S-Home", "\x1b[1;2H"},  {"S-End", "\x1b[1;2F"},
      {"C-Left", "\x1b[1;5D"},  {"C-Right", "\x1b[1;5C"}, {"A-Right", "\x1b[1;3C"}, {"F1", "\x1bOP"},
      {"A-F1", "\x1b[1;3P"},    {"C-F1", "\x1b[1;5P"},    {"F4", "\x1bOS"},         {"F2", "\x1bOQ"},
      {"C-F9", "\x1b[20;5~"},   {"C-Ins", "\x1b[2;5~"},   {"S-Ins", "\x1b[2;2~"},   {"PgDn", "\x1b[6~"},
      {"A-1", "\x1b[49;3u"},    {"C-F8", "\x1b[19;5~"},   {"F8", "\x1b[19~"},
      {"PgUp", "\x1b[5~"},      {"C-PgUp", "\x1b[5;5~"}, {"C-PgDn", "\x1b[6;5~"}, {"F5", "\x1b[15~"},
      {"C-F5", "\x1b[15;5~"},   {"F6", "\x1b[17~"},      {"S-Tab", "\x1b[Z"},     {"C-A-F9", "\x1b[20;7~"},
  };
  std::string out;
  size_t i = 0;
  while (i < keys.size()) {
    if (keys[i] == '<') {
      const size_t close = keys.find('>', i);
      const std::string_view name = keys.substr(i + 1, close - i - 1);
      i = close + 1;
      if (name.size() == 2 && name[0] == '^') {
        out += static_cast<char>(name[1] & 0x1F);
        continue;
      }
      bool found = false;
      for (const auto& [n, bytes] : names)
        if (name == n) {
          out += bytes;
          found = true;
        }
      EXPECT_TRUE(found) << "unknown key " << name;
      continue;
    }
    out += keys[i++];
  }
  return out;
}

// A console on the plain back end whose input is a pipe filled by the test
// and whose stdout is a file.
class PlainConsoleTest : public ConsoleTest {
 protected:
  void StartConsole() override {}
  void TearDown() override {
    ConsoleTest::TearDown();  // first: the console writes to these files
    CloseFds();
  }
  void CloseFds() {
    for (int* fd : {&inRead_, &inWrite_, &out_})
      if (*fd >= 0) {
        ::close(*fd);
        *fd = -1;
      }
  }
  // Starts the console with `input` waiting on stdin; `end` closes the input
  // after it.
  void Input(std::string_view input, bool end = true) {
    CloseFds();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    inRead_ = fds[0];
    inWrite_ = fds[1];
    ASSERT_EQ(::write(inWrite_, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    if (end) {
      ::close(inWrite_);
      inWrite_ = -1;
    }
    outPath_ = dir_ + "/stdout.txt";
    out_ = ::open(outPath_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    UseConsoleBackend(MakePlainBackend(inRead_, out_));
  }
  std::string Stdout() {
    Console().backend->Flush();
    return ReadFile(outPath_);
  }

  int inRead_ = -1;
  int inWrite_ = -1;
  int out_ = -1;
  std::string outPath_;
};

}  // namespace zentril::testing
