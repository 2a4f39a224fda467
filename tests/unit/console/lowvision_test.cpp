// What the console hands a back end for low vision: the view's size
// watched and told (shown and spoken), the screen's own background, the
// magnifier band in its colours, and the settings' colours to go back to.
#include <gtest/gtest.h>

#include "console/magnifier.h"
#include "console_test_util.h"

namespace zentril::testing {
namespace {

// A back end with a size of its own that keeps the notice and the last view.
class SizedBackend final : public ConsoleBackend {
 public:
  // The test owns this record and the backend writes into it through a pointer. cols and rows are
  // what ViewSize reports, and a false sized means the back end reports no size at all.
  struct Seen {
    int cols = 80;
    int rows = 25;
    bool sized = true;
    std::string notice;
    int presents = 0;
    // -1 until the first Present, so a test can tell whether anything was drawn.
    int baseBackground = -1;
    BandView band;
    std::string bandText;
  };
  explicit SizedBackend(Seen* seen) : seen_(seen) {}
  bool TypeAhead() const override { return true; }
  bool ViewSize(int& cols, int& rows) const override {
    cols = seen_->cols;
    rows = seen_->rows;
    return seen_->sized;
  }
  void SetNotice(std::string_view text) override { seen_->notice = text; }
  void Present(const ScreenView& v) override {
    ++seen_->presents;
    seen_->baseBackground = v.baseBackground;
    seen_->band = v.band;
    // The band's text is copied into bandText and cleared in the kept band, so later checks read
    // only the copy.
    seen_->bandText = std::string(v.band.text);
    seen_->band.text = {};
  }

 private:
  Seen* seen_;
};

class LowVisionTest : public ConsoleTest {
 protected:
  // Nothing starts here, so each test can set seen_ first and then call Start.
  void StartConsole() override {}
  void TearDown() override {
    // A band of zero characters leaves nothing visible, so the next test begins with the magnifier
    // off.
    MagnifierOn(1, 0);
    ConsoleTest::TearDown();
  }
  void Start() { UseConsoleBackend(std::make_unique<SizedBackend>(&seen_)); }
  // Only "speak " entries are kept, with that six-character prefix cut off.
  std::vector<std::string> Said() const {
    std::vector<std::string> said;
    for (const std::string& line : SpeechLog())
      if (line.rfind("speak ", 0) == 0) said.push_back(line.substr(6));
    return said;
  }

  SizedBackend::Seen seen_;
};

// 70 by 20 is below 80 by 25, so the notice is set while the console is made but spoken only at
// the first write. A size already told is not told again.
TEST_F(LowVisionTest, ATerminalSmallerThanTheScreenIsToldAtStartAndOnEachResize) {
  const std::string small = "Terminal pequeno: 70 colunas por 20 linhas; o zentril precisa de 80 por 25.";
  seen_.cols = 70;
  seen_.rows = 20;
  Start();
  EXPECT_EQ(seen_.notice, small);
  EXPECT_TRUE(Said().empty()) << "not spoken while the console is being made (speech may not be up)";
  WriteBuf("x");
  EXPECT_EQ(Said(), std::vector<std::string>{small});
  WriteBuf("y");
  EXPECT_EQ(Said().size(), 1u) << "the same size is not told again";

  // Big enough: the notice goes and the user hears so.
  seen_.cols = 100;
  seen_.rows = 30;
  // Clearing the screen also rechecks the view's size, as writes do.
  ClrScr();
  EXPECT_EQ(seen_.notice, "");
  ASSERT_EQ(Said().size(), 2u);
  EXPECT_EQ(Said()[1], "Terminal com 100 colunas por 30 linhas; a tela cabe inteira.");

  // Too short only, then a second small size.
  seen_.rows = 24;
  WriteBuf("z");
  EXPECT_EQ(Said().back(), "Terminal pequeno: 100 colunas por 24 linhas; o zentril precisa de 80 por 25.");
  seen_.cols = 79;
  seen_.rows = 25;
  WriteBuf("z");
  EXPECT_EQ(Said().back(), "Terminal pequeno: 79 colunas por 25 linhas; o zentril precisa de 80 por 25.");
  EXPECT_EQ(seen_.notice, Said().back());
}

// A view of exactly 80 by 25 is not small. When ViewSize returns false, even 10 by 10 is never
// told.
TEST_F(LowVisionTest, AViewOfTheScreensSizeOrNoneIsNeverTold) {
  for (const bool sized : {true, false}) {
    // Resetting the whole record also resets presents and the notice between the two passes.
    seen_ = {};
    seen_.sized = sized;
    seen_.cols = sized ? 80 : 10;
    seen_.rows = sized ? 25 : 10;
    Start();
    WriteBuf("x");
    EXPECT_EQ(seen_.notice, "");
    EXPECT_TRUE(Said().empty()) << sized;
  }
}

// CORFUNDO=15 and CORLETRA=0 give SettingsTextAttr 0xF0: background in the high four bits, letter
// in the low four.
TEST_F(LowVisionTest, ColoursOfTheSettingsStayTheBaseAndComeBack) {
  WriteSettings("[VIDEO]\nCORFUNDO=15\nCORLETRA=0\n");
  Start();
  EXPECT_EQ(seen_.baseBackground, 15);
  TextBackground(1);
  TextColor(14);
  WriteBuf("x");
  EXPECT_EQ(seen_.baseBackground, 15) << "what the program sets is not the screen's own";
  EXPECT_EQ(SettingsTextAttr(), 0xF0);
  // 0x1E is background 1 and letter 14, as the program set them, while baseBackground stays 15.
  EXPECT_EQ(ScreenAttr(1, 1), 0x1E) << "the cells keep the colour numbers";
}

// CORLETRA=15 is looked up in TABCORES, whose entry for 15 is 4, before it reaches the back end as
// the packed value checked below.
TEST_F(LowVisionTest, TheBandReachesTheBackEndInItsColoursWithEveryShow) {
  WriteSettings("[VIDEO]\nTABCORES=0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,4\n"
                "[BAIXAVISAO]\nAMPLIACAO=4\nCORLETRA=15\nCORFUNDO=1\nCORCURSOR=2\n");
  Start();
  MagnifierStart();
  EXPECT_FALSE(seen_.band.visible) << "nothing to show before the first show";
  const int before = seen_.presents;
  MagnifierShow("texto ampliado", 3);
  EXPECT_GT(seen_.presents, before) << "a show is drawn at once";
  EXPECT_TRUE(seen_.band.visible);
  EXPECT_EQ(seen_.band.row, 0);
  EXPECT_EQ(seen_.band.scale, 4);
  // Scale 4 shows 20 characters, so the 14-character text is padded with six blanks.
  EXPECT_EQ(seen_.bandText, "texto ampliado      ");
  // cursorAt is the caret minus the first shown position minus one: 3 - 1 - 1 gives 1, the
  // character before the caret.
  EXPECT_EQ(seen_.band.cursorAt, 1);
  EXPECT_EQ(seen_.band.letter, 0xFF0000u) << "through the colour map";
  EXPECT_EQ(seen_.band.background, 0x0000FFu);
  EXPECT_EQ(seen_.band.cursor, 0x00FF00u);
  // Each show gets a new serial, so a back end can tell a repeated show from no change.
  const unsigned serial = seen_.band.serial;
  MagnifierShow("texto ampliado", 3);
  EXPECT_NE(seen_.band.serial, serial) << "the same text shown again is a new show";
  MagnifierClear();
  EXPECT_FALSE(seen_.band.visible);
  MagnifierShow("x", 1);
  MagnifierOn(1, 0);
  EXPECT_FALSE(seen_.band.visible);
}

}  // namespace
}  // namespace zentril::testing
