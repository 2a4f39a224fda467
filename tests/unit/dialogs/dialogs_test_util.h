// Helpers for the dialog tests: a plain console fed with keys, the speech
// log joined for comparing, a way to look at the screen while a dialog is
// still open (the keys run out and the read throws back to the test), and
// a snapshot of every cell to check that a dialog put the screen back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/crt.h"
#include "tests/unit/console/console_test_util.h"

namespace zentril::testing {

struct InputEnded {};
inline void ThrowInputEnded() { throw InputEnded{}; }

// Keys as xterm sends them, with the names console_test_util.h lacks.
inline std::string DialogKeys(std::string_view keys) {
  static const std::pair<const char*, const char*> more[] = {
      {"<S-Down>", "\x1b[1;2B"}, {"<S-Up>", "\x1b[1;2A"},   {"<C-Up>", "\x1b[1;5A"}, {"<C-Down>", "\x1b[1;5B"},
      {"<S-F5>", "\x1b[15;2~"},  {"<S-PgDn>", "\x1b[6;2~"}, {"<F9>", "\x1b[20~"},    {"<F3>", "\x1bOR"},
  };
  std::string out;
  size_t i = 0;
  while (i < keys.size()) {
    bool found = false;
    for (const auto& [name, bytes] : more) {
      const std::string_view n(name);
      if (keys.substr(i, n.size()) == n) {
        out += bytes;
        i += n.size();
        found = true;
        break;
      }
    }
    if (found) continue;
    const size_t next = keys.find("<", i + 1);
    const size_t close = keys[i] == '<' ? keys.find('>', i) + 1 : std::min(next, keys.size());
    out += KeyBytes(keys.substr(i, close - i));
    i = close;
  }
  return out;
}

class DialogTest : public PlainConsoleTest {
 protected:
  void SetUp() override {
    PlainConsoleTest::SetUp();
    SetInputEndHandler(ThrowInputEnded);
  }
  void TearDown() override {
    SetKeyEventHook(nullptr);
    SetInputEndHandler(nullptr);
    PlainConsoleTest::TearDown();
  }
  void Keys(std::string_view keys) {
    Input(DialogKeys(keys));
    ClearLog();
  }
  void ClearLog() {
    CloseSpeechLog();
    std::ofstream(logPath_, std::ios::trunc).close();
  }
  // The speech log joined with "|".
  std::string Log() const {
    std::string joined;
    for (const std::string& line : SpeechLog()) joined += (joined.empty() ? "" : "|") + line;
    return joined;
  }
  // Keeps a copy of the screen each time a key is taken from the input, so
  // that a test sees the dialog as it stood when its last key was read.
  void SnapshotOnKeys() {
    SetKeyEventHook([this](const KeyEvent&) {
      shot_ = Cells();
      return false;
    });
  }
  uint8_t ShotChar(int x, int y) const { return static_cast<uint8_t>(shot_[static_cast<size_t>(((y - 1) * ScreenCols + x - 1) * 2)]); }
  uint8_t ShotAttr(int x, int y) const { return static_cast<uint8_t>(shot_[static_cast<size_t>(((y - 1) * ScreenCols + x - 1) * 2 + 1)]); }
  std::string ShotRow(int y) const {
    std::string row;
    for (int x = 1; x <= ScreenCols; ++x) row += static_cast<char>(ShotChar(x, y));
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }
  std::string shot_;

  // Every cell of the screen, characters and attributes.
  static std::string Cells() {
    std::string cells;
    for (int y = 1; y <= ScreenRows; ++y)
      for (int x = 1; x <= ScreenCols; ++x) {
        cells += static_cast<char>(ScreenChar(x, y));
        cells += static_cast<char>(ScreenAttr(x, y));
      }
    return cells;
  }
  // Where the screen differs from `before` (empty when it does not).
  static std::string Differs(const std::string& before) {
    const std::string now = Cells();
    for (size_t i = 0; i < now.size(); i += 2)
      if (now.compare(i, 2, before, i, 2) != 0)
        return "cell " + std::to_string(i / 2 % ScreenCols + 1) + "," + std::to_string(i / 2 / ScreenCols + 1);
    return {};
  }
  // A screen full of varied cells, so that a restore that misses one shows.
  static void Fill() {
    for (int y = 1; y <= ScreenRows; ++y) {
      GotoXY(1, y);
      TextAttr = static_cast<uint8_t>(y * 7 + 1);
      std::string row;
      for (int x = 1; x <= ScreenCols - (y == ScreenRows ? 1 : 0); ++x) row += static_cast<char>('a' + (x + y) % 26);
      WriteBuf(row);
    }
    TextAttr = 0x1E;
    GotoXY(7, 9);
  }
};

}  // namespace zentril::testing
