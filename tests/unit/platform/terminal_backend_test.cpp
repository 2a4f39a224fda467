// The terminal back end's drawing for low vision: legible colours, the
// notice over a terminal too small for the screen, and the magnifier band
// (double-size lines only where the terminal has them). The back end runs
// on a pseudo-terminal whose size the test sets; what it sends is read
// from the other side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string>

#include "platform/console_backend.h"
#include "tests/common/scoped_env.h"

namespace zentril::testing {
namespace {

constexpr std::array<uint32_t, 16> kPalette = {
    0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0x8E008E, 0x442222, 0xC0C0C0,
    0x282828, 0x8080FF, 0x80FF80, 0x80FFFF, 0xFF8080, 0xFF80FF, 0xFFFF00, 0xFFFFFF};

std::string Sgr(uint32_t fg, uint32_t bg) {
  char seq[64];
  std::snprintf(seq, sizeof seq, "\x1b[38;2;%u;%u;%u;48;2;%u;%u;%um", (fg >> 16) & 0xFF, (fg >> 8) & 0xFF, fg & 0xFF,
                (bg >> 16) & 0xFF, (bg >> 8) & 0xFF, bg & 0xFF);
  return seq;
}

TEST(LegibleColours, EveryCellReadsAgainstItsBackground) {
  struct Case {
    const char* what;
    uint32_t fg, bg, base;
    bool reversed;
  };
  const Case cases[] = {
      {"yellow on white", 0xFFFF00, 0xFFFFFF, 0xFFFFFF, false},
      {"black on black", 0x000000, 0x000000, 0x000000, false},
      {"white on white", 0xFFFFFF, 0xFFFFFF, 0x000000, false},
      {"selection: white on grey over black", 0xFFFFFF, 0x282828, 0x000000, true},
      {"selection: yellow on grey over black", 0xFFFF00, 0x282828, 0x000000, true},
      {"selection: black on grey over white", 0x000000, 0x282828, 0xFFFFFF, false},
      {"yellow on blue", 0xFFFF00, 0x0000FF, 0x000000, false},
      {"white on black", 0xFFFFFF, 0x000000, 0x000000, false},
  };
  for (const Case& c : cases) {
    const CellRgb got = LegibleColours(c.fg, c.bg, c.base);
    EXPECT_EQ(got.bg, c.reversed ? c.fg : c.bg) << c.what;
    EXPECT_GE(ContrastRatio(got.fg, got.bg), 4.5) << c.what;
    // Colours that already read well are left alone.
    if (!c.reversed && ContrastRatio(c.fg, c.bg) >= 4.5) {
      EXPECT_EQ(got.fg, c.fg) << c.what;
    }
  }
  // Yellow darkened on white stays a yellow (red and green equal, no blue).
  const uint32_t dark = LegibleColours(0xFFFF00, 0xFFFFFF, 0xFFFFFF).fg;
  EXPECT_EQ((dark >> 16) & 0xFF, (dark >> 8) & 0xFF);
  EXPECT_EQ(dark & 0xFF, 0u);
  EXPECT_NEAR(ContrastRatio(0x000000, 0xFFFFFF), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(0x123456, 0x123456), 1.0, 1e-9);
}

// A pseudo-terminal of a given size with the back end on its slave side.
class TerminalBackendTest : public ::testing::Test {
 protected:
  void TearDown() override {
    backend_.reset();
    for (int fd : {master_, slave_})
      if (fd >= 0) ::close(fd);
  }
  void Open(int cols, int rows) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &ws), 0);
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    backend_ = MakeTerminalBackend(slave_, slave_);
    Sent();  // what entering the terminal wrote
  }
  // Presents the cells (every row changed when `all`) and returns what the
  // back end sent for it.
  std::string Present(uint32_t dirty = ~0u) {
    ScreenView v;
    v.chars = chars_.data();
    v.attrs = attrs_.data();
    v.cols = 80;
    v.rows = 25;
    v.dirtyRows = dirty & ((1u << 25) - 1);
    v.colours = kPalette.data();
    v.baseBackground = base_;
    v.band = band_;
    v.band.text = bandText_;
    backend_->Present(v);
    backend_->Flush();
    return Sent();
  }
  std::string Sent() {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(master_, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  void Write(int x, int y, std::string_view text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) {
      chars_[static_cast<size_t>(y * 80 + x) + i] = static_cast<uint8_t>(text[i]);
      attrs_[static_cast<size_t>(y * 80 + x) + i] = attr;
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<ConsoleBackend> backend_;
  std::array<uint8_t, 80 * 25> chars_ = [] {
    std::array<uint8_t, 80 * 25> a;
    a.fill(' ');
    return a;
  }();
  std::array<uint8_t, 80 * 25> attrs_ = [] {
    std::array<uint8_t, 80 * 25> a;
    a.fill(0x0F);
    return a;
  }();
  int base_ = 0;
  BandView band_;
  std::string bandText_;
};

TEST_F(TerminalBackendTest, ASmallTerminalShowsWhatFitsAndTheNoticeAtItsBottom) {
  Open(60, 20);
  int cols = 0, rows = 0;
  ASSERT_TRUE(backend_->ViewSize(cols, rows));
  EXPECT_EQ(cols, 60);
  EXPECT_EQ(rows, 20);
  Write(0, 19, "last row seen", 0x0F);
  Write(0, 22, "hidden row", 0x0F);
  std::string out = Present();
  EXPECT_NE(out.find("last row seen"), std::string::npos);
  EXPECT_EQ(out.find("hidden row"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[21;"), std::string::npos) << "nothing below the terminal's last row";

  // The notice takes the bottom rows, wrapped at a blank, in black on yellow.
  backend_->SetNotice("Terminal pequeno: 60 colunas por 20 linhas; o zentril precisa de 80 por 25.");
  out = Present(0);
  const std::string erase = "\x1b[0m\x1b[2K";
  EXPECT_NE(out.find("\x1b[19;1H" + erase + Sgr(0x000000, 0xFFFF00) +
                     "Terminal pequeno: 60 colunas por 20 linhas; o zentril "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\x1b[20;1H" + erase + Sgr(0x000000, 0xFFFF00) + "precisa de 80 por 25."), std::string::npos)
      << out;
  EXPECT_EQ(Present(0), "") << "an unchanged notice is not sent again";

  // Taken down: the rows show the cells again.
  backend_->SetNotice("");
  out = Present(0);
  EXPECT_NE(out.find("last row seen"), std::string::npos);
  EXPECT_EQ(out.find("precisa"), std::string::npos);
}

TEST_F(TerminalBackendTest, SelectionOverTheScreensBackgroundIsReversed) {
  Open(100, 30);
  Write(0, 0, "ab", 0x0F);
  Write(2, 0, "cd", 0x8F);  // background 8: the line editor's selection
  const std::string out = Present();
  EXPECT_NE(out.find(Sgr(0xFFFFFF, 0x000000) + "ab"), std::string::npos) << out;
  EXPECT_NE(out.find(Sgr(0x282828, 0xFFFFFF) + "cd"), std::string::npos) << out;

  // On a light screen the same grey stands out as it is.
  base_ = 15;
  Write(0, 0, "ab", 0xF0);
  Write(2, 0, "cd", 0x80);
  const std::string light = Present();
  EXPECT_NE(light.find(Sgr(0x000000, 0xFFFFFF) + "ab"), std::string::npos) << light;
  const size_t cd = light.find("cd");
  ASSERT_NE(cd, std::string::npos);
  EXPECT_NE(light.rfind("48;2;40;40;40m", cd), std::string::npos) << light;
}

// The band as the console hands it: "abc" with the caret after "a".
void ShowBand(BandView& band, std::string& text, unsigned serial) {
  band.visible = true;
  band.row = 0;
  band.scale = 2;
  text = "abc";
  band.cursorAt = 0;
  band.letter = kPalette[14];
  band.background = kPalette[6];
  band.cursor = kPalette[3];
  band.serial = serial;
}

TEST_F(TerminalBackendTest, BandIsAPlainRowUnderAMultiplexer) {
  ScopedEnv tmux("TMUX", "/tmp/tmux-0/default,1,0");
  ScopedEnv xterm("XTERM_VERSION", "XTerm(379)");
  ScopedEnv term("TERM", "xterm-256color");
  Open(100, 30);
  Write(0, 0, "row one", 0x0F);
  Present();
  ShowBand(band_, bandText_, 1);
  const std::string out = Present(0);
  EXPECT_EQ(out.find("\x1b#3"), std::string::npos);
  EXPECT_NE(out.find("\x1b[1;1H"), std::string::npos);
  EXPECT_NE(out.find(Sgr(0x00FFFF, 0x442222) + "a" + Sgr(0xFFFF00, 0x442222) + "bc"), std::string::npos) << out;
  EXPECT_EQ(out.find("row one"), std::string::npos) << "the band covers the row";
}

TEST_F(TerminalBackendTest, BandUsesDoubleSizeLinesInXtermUntilTheScreenIsRepainted) {
  ScopedEnv tmux("TMUX", std::nullopt);
  ScopedEnv sty("STY", std::nullopt);
  ScopedEnv xterm("XTERM_VERSION", "XTerm(379)");
  ScopedEnv term("TERM", "xterm-256color");
  Open(100, 30);
  Write(0, 0, "row one", 0x0F);
  Write(0, 1, "row two", 0x0F);
  Present();
  ShowBand(band_, bandText_, 1);
  std::string out = Present(0);
  const size_t top = out.find("\x1b[1;1H\x1b#3");
  const size_t bottom = out.find("\x1b[2;1H\x1b#4");
  ASSERT_NE(top, std::string::npos) << out;
  ASSERT_NE(bottom, std::string::npos) << out;
  // Both halves carry the text; a double-width line holds 40 characters.
  const std::string text = "a" + Sgr(0xFFFF00, 0x442222) + "bc";
  EXPECT_NE(out.find(text, top), std::string::npos);
  EXPECT_NE(out.find(text, bottom), std::string::npos);
  EXPECT_EQ(out.find(std::string(41, ' ')), std::string::npos);

  // Writes to other rows leave the band; a whole repaint (a clear, a
  // scroll) covers it: single-size rows with the cells again.
  Write(0, 5, "elsewhere", 0x0F);
  out = Present(1u << 5);
  EXPECT_EQ(out.find("\x1b#5"), std::string::npos);
  out = Present();
  EXPECT_NE(out.find("\x1b[1;1H\x1b#5"), std::string::npos) << out;
  EXPECT_NE(out.find("row one"), std::string::npos);
  EXPECT_NE(out.find("row two"), std::string::npos);

  // The next show brings it back; scale 1 needs no enlargement.
  ShowBand(band_, bandText_, 2);
  band_.scale = 1;
  out = Present(0);
  EXPECT_EQ(out.find("\x1b#3"), std::string::npos);
  EXPECT_NE(out.find(text), std::string::npos);
  band_.visible = false;
  out = Present(0);
  EXPECT_NE(out.find("row one"), std::string::npos);
}

}  // namespace
}  // namespace zentril::testing
