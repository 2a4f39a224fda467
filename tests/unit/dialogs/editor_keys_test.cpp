// The paragraph editor driven by keys through the plain console: each case
// gives the keys typed and what the box shows, what was said and what the
// caller's list holds afterwards. A case whose keys run out while the
// editor waits is caught there: the box's rows are taken at that moment,
// and the list still holds the text as edited.
#include "dialogs/editor.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/crt.h"
#include "console/lineinput.h"
#include "platform/text.h"
#include "tests/unit/console/console_test_util.h"

namespace zentril {
namespace {

using Lines = std::vector<std::string>;

struct InputEnded {};

Lines g_rows;
std::vector<uint8_t> g_attrs;

// The rows of the text window (the editor's box) as UTF-8, trailing blanks
// trimmed, and the attribute of each row's first cell.
void CaptureBoxAndEnd() {
  g_rows.clear();
  g_attrs.clear();
  const int width = WindMax.x - WindMin.x + 1;
  for (int y = 1; y <= WindMax.y - WindMin.y + 1; ++y) {
    std::string row;
    for (int x = 1; x <= width; ++x) row += static_cast<char>(ScreenChar(x, y));
    row.erase(row.find_last_not_of(' ') + 1);
    g_rows.push_back(Cp1252ToUtf8(row));
    g_attrs.push_back(ScreenAttr(1, y));
  }
  throw InputEnded{};
}

// Key names the console helpers lack, as xterm sends them.
std::string Keys(std::string keys) {
  static const std::pair<const char*, const char*> more[] = {
      {"<F7>", "\x1b[18~"},         {"<C-F7>", "\x1b[18;5~"},   {"<F9>", "\x1b[20~"},
      {"<C-Down>", "\x1b[1;5B"},    {"<C-F2>", "\x1b[1;5Q"},    {"<C-Enter>", "\x1b[13;5u"},
      {"<A-p>", "\x1b[112;3u"},     {"<A-u>", "\x1b[117;3u"},   {"<^B>", "\x02"},
  };
  for (const auto& [name, bytes] : more)
    for (size_t at; (at = keys.find(name)) != std::string::npos;) keys.replace(at, std::string_view(name).size(), bytes);
  return testing::KeyBytes(keys);
}

class EditorKeysTest : public testing::PlainConsoleTest {
 protected:
  void SetUp() override {
    PlainConsoleTest::SetUp();
    ReplaceOnFirstKey = true;
    EchoTyping = true;
    g_rows.clear();
    g_attrs.clear();
  }
  void TearDown() override {
    SetInputEndHandler(nullptr);
    PlainConsoleTest::TearDown();
  }

  // Edits `text` in a framed box of `width` x `height` at column 1, row 3
  // (inside: width - 2 columns). True when the editor ended by itself.
  bool Edit(Lines& text, std::string_view keys, int width = 22, int height = 8) {
    Input(Keys(std::string(keys)));
    SetInputEndHandler(CaptureBoxAndEnd);
    try {
      EditParagraphs(text, false, true, 1, 3, width, height);
      return true;
    } catch (const InputEnded&) {
      return false;
    }
  }
  // The speech log from after the editor's greeting, joined with "|".
  std::string Said() const {
    std::string joined;
    bool started = false;
    for (const std::string& line : SpeechLog()) {
      if (!started) {
        started = line == "speak Editando, F9 ajuda";
        continue;
      }
      joined += (joined.empty() ? "" : "|") + line;
    }
    return joined;
  }
};

struct KeyCase {
  const char* name;
  Lines start;
  const char* keys;
  Lines rows;       // the box's rows when the keys ran out (trailing empty rows left out)
  const char* said;  // the speech log after the greeting
  Lines result;     // the caller's list afterwards
};

TEST_F(EditorKeysTest, Keys) {
  const KeyCase cases[] = {
      {"a long paragraph wraps with marks and comes back whole", {"um dois tres quatro cinco seis sete oito"}, "",
       {"um dois tres quatro", "· cinco seis sete", "· oito"}, "speak um dois tres quatro",
       {"um dois tres quatro cinco seis sete oito"}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Lines text = c.start;
    Edit(text, c.keys);
    Lines rows = g_rows;
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(Said(), c.said);
    EXPECT_EQ(text, c.result);
  }
}

}  // namespace
}  // namespace zentril
