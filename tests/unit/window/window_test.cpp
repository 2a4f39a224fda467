// The console in a window, against a real X server (Xvfb): what reaches the
// server's screen (read back with xwd) for coloured text, glyphs, the
// caret, a picture and the magnifier band; a chord typed through XTest
// (xdotool) becoming a character; and the pictures IMAGEM reads.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/xvfb.h"
#include "console/console_state.h"
#include "console/crt.h"
#include "console/magnifier.h"
#include "console/screen.h"
#include "platform/picture.h"
#include "platform/text.h"
#include "tests/unit/console/console_test_util.h"

extern char** environ;

namespace zentril::testing {
namespace {

constexpr int kCellW = 10;
constexpr int kCellH = 20;
constexpr uint32_t kBlue = 0x0000FF;     // colour 1, the screen's background
constexpr uint32_t kYellow = 0xFFFF00;   // colour 14, the letters
constexpr uint32_t kCyan = 0x00FFFF;     // colour 3
constexpr uint32_t kBlack = 0x000000;    // colour 0
constexpr uint32_t kBandBack = 0x442222; // colour 6

// Runs a program to its end; its exit status (-1 when it could not start).
int RunProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An Xvfb of the test's own; the display number comes back through
using testing::XServer;

XServer& Server() {
  static XServer server{"1024x768x24"};
  return server;
}

// A window's pixels as xwd writes them (ZPixmap, 32 bits per pixel).
struct Shot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

uint32_t Be32(const std::string& d, size_t at) {
  return (uint32_t{static_cast<uint8_t>(d[at])} << 24) | (uint32_t{static_cast<uint8_t>(d[at + 1])} << 16) |
         (uint32_t{static_cast<uint8_t>(d[at + 2])} << 8) | uint32_t{static_cast<uint8_t>(d[at + 3])};
}

std::optional<Shot> ParseXwd(const std::string& d) {
  if (d.size() < 100) return std::nullopt;
  const uint32_t headerSize = Be32(d, 0);
  const uint32_t width = Be32(d, 16), height = Be32(d, 20);
  const uint32_t byteOrder = Be32(d, 28), bpp = Be32(d, 44), line = Be32(d, 48);
  const uint32_t colours = Be32(d, 76);
  const size_t data = headerSize + colours * 12;
  if (bpp != 32 || d.size() < data + static_cast<size_t>(line) * height) return std::nullopt;
  Shot s;
  s.width = static_cast<int>(width);
  s.height = static_cast<int>(height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const size_t at = data + y * line + x * 4;
      uint32_t p = 0;
      for (int i = 0; i < 4; ++i) {
        const uint32_t b = static_cast<uint8_t>(d[at + static_cast<size_t>(i)]);
        p |= byteOrder == 0 ? b << (8 * i) : b << (8 * (3 - i));
      }
      s.pixels.push_back(p & 0xFFFFFF);
    }
  return s;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {16, 8, 0})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
      return false;
  return true;
}

// A JPEG of w x h whose left half is red and right half green.
std::string MakeJpeg(int w, int h) {
  std::vector<unsigned char> rgb(static_cast<size_t>(w * h * 3));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &rgb[static_cast<size_t>((y * w + x) * 3)];
      p[0] = x < w / 2 ? 255 : 0;
      p[1] = x < w / 2 ? 0 : 255;
      p[2] = 0;
    }
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(tj, rgb.data(), w, w * 3, h, TJPF_RGB, &out, &size, TJSAMP_444, 100, 0);
  std::string bytes = rc == 0 ? std::string(reinterpret_cast<char*>(out), size) : std::string();
  tjFree(out);
  tjDestroy(tj);
  return bytes;
}

// A 24-bit BMP of w x h, every pixel `rgb` except the top-left one, white.
std::string MakeBmp(int w, int h, uint32_t rgb) {
  const int line = (w * 3 + 3) / 4 * 4;
  std::string b(54 + static_cast<size_t>(line * h), '\0');
  auto put = [&b](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, static_cast<uint32_t>(b.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(w), 4);
  put(22, static_cast<uint32_t>(h), 4);  // bottom row first
  put(26, 1, 2);
  put(28, 24, 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = (x == 0 && y == h - 1) ? 0xFFFFFF : rgb;
      put(54 + static_cast<size_t>(y * line + x * 3), c, 3);  // B, G, R
    }
  return b;
}

class WindowTest : public ConsoleTest {
 protected:
  void SetUp() override {
    if (Server().Display().empty()) GTEST_SKIP() << "Xvfb did not start";
    display_.emplace("DISPLAY", Server().Display());
    ConsoleTest::SetUp();
  }
  void TearDown() override {
    MagnifierOn(1, 0);
    ConsoleTest::TearDown();
    display_.reset();
  }
  std::string Settings() const override {
    return "[VIDEO]\nCORFUNDO=1\nCORLETRA=14\nFONTE=DejaVu Sans Mono\nLARGURALETRA=10\nALTURALETRA=20\n"
           "CANTOTELA=S\n";
  }
  void StartConsole() override {
    WindowOptions o;
    o.font = "DejaVu Sans Mono";
    o.charWidth = kCellW;
    o.charHeight = kCellH;
    std::string note;
    auto window = MakeWindowBackend(o, note);
    ASSERT_TRUE(window) << note;
    EXPECT_EQ(note, "");
    UseConsoleBackend(std::move(window));
    title_ = "zentril-test-" + std::to_string(getpid()) + "-" + std::to_string(++windows_);
    SetConsoleTitle(title_);
  }
  // The window's pixels once `ready` holds for them (the server draws what
  // it is sent in its own time); the last shot after 5 s. Unless
  // `anySize`, only shots that hold all the cells count.
  Shot Capture(const std::function<bool(const Shot&)>& ready, bool anySize = false) {
    const std::string path = dir_ + "/shot.xwd";
    Shot shot;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (true) {
      PumpMessages();
      if (RunProgram({"xwd", "-silent", "-display", Server().Display(), "-name", title_, "-out", path}) == 0) {
        if (auto s = ParseXwd(ReadFile(path))) shot = std::move(*s);
        if ((anySize || (shot.width >= 80 * kCellW && shot.height >= 25 * kCellH)) && ready(shot)) return shot;
      }
      if (std::chrono::steady_clock::now() > end) return shot;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Pixels of cell (x, y) (0-based) that have colour `c`.
  static int CountInCell(const Shot& s, int x, int y, uint32_t c) {
    int n = 0;
    for (int yy = 0; yy < kCellH; ++yy)
      for (int xx = 0; xx < kCellW; ++xx) n += s.At(x * kCellW + xx, y * kCellH + yy) == c;
    return n;
  }

  std::string title_;
  static inline int windows_ = 0;

 private:
  std::optional<ScopedEnv> display_;
};

TEST_F(WindowTest, CellsShowTheirColoursAndGlyphs) {
  GotoXY(1, 2);
  WriteBuf("|-_");
  TextColor(0);
  TextBackground(3);
  WriteBuf(" |");
  const int row = 1;
  const Shot s = Capture([&](const Shot& shot) { return CountInCell(shot, 4, row, kBlack) > 0; });
  ASSERT_GE(s.width, 80 * kCellW);
  // A blank cell is all background; the written ones show their colours.
  EXPECT_EQ(CountInCell(s, 10, row, kBlue), kCellW * kCellH);
  EXPECT_EQ(CountInCell(s, 3, row, kCyan), kCellW * kCellH);
  EXPECT_GT(CountInCell(s, 4, row, kBlack), 0);
  EXPECT_GT(CountInCell(s, 4, row, kCyan), kCellW * kCellH / 2);
  // '|' stands in the middle column, top to bottom; '-' lies across the
  // middle; '_' only at the bottom.
  auto lit = [&](int cell, int xx, int yy) { return s.At(cell * kCellW + xx, row * kCellH + yy) != kBlue; };
  EXPECT_TRUE(lit(0, kCellW / 2, kCellH / 2));
  EXPECT_TRUE(lit(0, kCellW / 2, kCellH / 4));
  EXPECT_FALSE(lit(0, 0, kCellH / 2));
  bool dash = false;
  for (int yy = kCellH / 3; yy < kCellH * 2 / 3; ++yy) dash |= lit(1, kCellW / 2, yy);
  EXPECT_TRUE(dash);
  EXPECT_FALSE(lit(1, kCellW / 2, 2));
  EXPECT_FALSE(lit(2, kCellW / 2, kCellH / 2));
  bool underscore = false;
  for (int yy = kCellH * 3 / 4; yy < kCellH; ++yy) underscore |= lit(2, kCellW / 2, yy);
  EXPECT_TRUE(underscore);
  // The glyph's own pixels are the letters' colour at full strength.
  EXPECT_GT(CountInCell(s, 0, row, kYellow), 0);
}

TEST_F(WindowTest, TheCaretIsABarOnTheCursorCellWhileAKeyIsAwaited) {
  GotoXY(5, 3);
  Console().backend->SetCaret(true);
  ConsoleRefresh();
  const Shot on = Capture([](const Shot& shot) { return CountInCell(shot, 4, 2, kYellow) > 0; });
  EXPECT_EQ(CountInCell(on, 4, 2, kYellow), 2 * kCellW);  // two rows of pixels, one cell wide
  Console().backend->SetCaret(false);
  ConsoleRefresh();
  const Shot off = Capture([](const Shot& shot) { return CountInCell(shot, 4, 2, kYellow) == 0; });
  EXPECT_EQ(CountInCell(off, 4, 2, kBlue), kCellW * kCellH);
}

TEST_F(WindowTest, APictureShowsBehindBlankCellsAndTextStaysOnTop) {
  const std::string jpeg = dir_ + "/foto.jpg";
  std::ofstream(jpeg, std::ios::binary) << MakeJpeg(80, 40);
  ASSERT_TRUE(LoadBackgroundPicture(jpeg));
  DrawBackgroundPicture(100, 60);  // cells 10-17 of rows 3-4
  GotoXY(11, 4);
  WriteBuf("ab");  // over the picture's red half
  const Shot s = Capture([](const Shot& shot) { return Near(shot.At(125, 65), 0xFF0000, 12); });
  EXPECT_TRUE(Near(s.At(125, 65), 0xFF0000, 12));  // red half
  EXPECT_TRUE(Near(s.At(175, 95), 0x00FF00, 12));  // green half
  EXPECT_EQ(s.At(95, 65), kBlue);                  // left of the picture
  EXPECT_EQ(s.At(185, 65), kBlue);                 // right of it
  EXPECT_EQ(s.At(105, 105), kBlue);                // below it
  // The written cells are opaque: their background, not the picture.
  EXPECT_EQ(CountInCell(s, 10, 3, 0xFF0000), 0);
  EXPECT_GT(CountInCell(s, 10, 3, kBlue), kCellW * kCellH / 2);

  ClearBackgroundPicture();
  const Shot cleared = Capture([](const Shot& shot) { return shot.At(125, 65) == kBlue; });
  EXPECT_EQ(cleared.At(125, 65), kBlue);
  EXPECT_FALSE(HasBackgroundPicture());
}

TEST_F(WindowTest, TheMagnifierBandIsDrawnEnlargedInItsColours) {
  Magnifier().letterColour = 14;
  Magnifier().backgroundColour = 6;
  Magnifier().cursorColour = 3;
  MagnifierOn(1, 4);
  MagnifierShow("abcdef", 3);  // the caret after "ab": "b" in the cursor colour
  const int band = 4 * kCellW;
  const Shot s = Capture([&](const Shot& shot) { return shot.At(15 * band + 1, 1) == kBandBack; });
  // Four rows high, the whole width; 20 characters of 4 cells each.
  EXPECT_EQ(s.At(15 * band + 1, 1), kBandBack);
  EXPECT_EQ(s.At(80 * kCellW - 1, 4 * kCellH - 1), kBandBack);
  EXPECT_EQ(s.At(5, 4 * kCellH + 1), kBlue);
  int letter = 0, cursor = 0, letterInCursor = 0;
  for (int y = 0; y < 4 * kCellH; ++y)
    for (int x = 0; x < band; ++x) {
      letter += s.At(x, y) == kYellow;
      cursor += s.At(band + x, y) == kCyan;
      letterInCursor += s.At(band + x, y) == kYellow;
    }
  EXPECT_GT(letter, 40);  // a large "a" in the letters' colour
  EXPECT_GT(cursor, 40);  // a large "b" in the cursor's colour
  EXPECT_EQ(letterInCursor, 0);

  // A clear screen paints over the band; switching it off shows the cells.
  ClrScr();
  const Shot cleared = Capture([&](const Shot& shot) { return shot.At(15 * band + 1, 1) == kBlue; });
  EXPECT_EQ(cleared.At(15 * band + 1, 1), kBlue);
}

// Pixels of the cells' area where two shots differ.
int Differing(const Shot& a, const Shot& b) {
  if (a.width < 80 * kCellW || b.width < 80 * kCellW || a.height < 25 * kCellH || b.height < 25 * kCellH) return -1;
  int n = 0;
  for (int y = 0; y < 25 * kCellH; ++y)
    for (int x = 0; x < 80 * kCellW; ++x) n += a.At(x, y) != b.At(x, y);
  return n;
}

TEST_F(WindowTest, ChangesDrawnPieceByPieceLeaveTheWindowAsAFreshWindowDrawsIt) {
  // Coloured text, a picture behind blanks, a band shown, changed and
  // taken away, a caret that moves: each step draws only what changed.
  for (int row = 1; row <= 8; ++row) {
    GotoXY(1, row);
    TextColor(row + 6);
    TextBackground(row % 2);
    WriteBuf("Linha " + std::to_string(row) + ": o zentril fala o que mostra, ÁÉÍÓÚ çãõ |_-");
  }
  TextColor(14);
  TextBackground(1);
  const std::string jpeg = dir_ + "/foto.jpg";
  std::ofstream(jpeg, std::ios::binary) << MakeJpeg(80, 40);
  ASSERT_TRUE(LoadBackgroundPicture(jpeg));
  DrawBackgroundPicture(105, 305);
  GotoXY(12, 17);
  WriteBuf("xy");
  Magnifier().letterColour = 14;
  Magnifier().backgroundColour = 6;
  Magnifier().cursorColour = 3;
  MagnifierOn(1, 3);
  MagnifierShow("texto ampliado", 5);
  MagnifierShow("texto ampliado", 6);
  MagnifierOn(1, 0);
  Console().backend->SetCaret(true);
  GotoXY(5, 5);
  ConsoleRefresh();
  GotoXY(8, 6);
  ConsoleRefresh();
  GotoXY(70, 4);
  TextBackground(3);
  WriteChar('Z');  // the caret follows to the next cell, a blank
  const Shot pieces = Capture([](const Shot& shot) { return CountInCell(shot, 69, 3, kCyan) > kCellW * kCellH / 2; });
  ASSERT_GT(CountInCell(pieces, 69, 3, kCyan), kCellW * kCellH / 2);

  // The same cells, picture and caret in a new window, drawn all at once.
  Screen& s = TheScreen();
  const std::vector<uint8_t> chars(s.chars, s.chars + ScreenCols * ScreenRows);
  const std::vector<uint8_t> attrs(s.attrs, s.attrs + ScreenCols * ScreenRows);
  const int x = WhereX(), y = WhereY();
  StartConsole();
  ASSERT_TRUE(LoadBackgroundPicture(jpeg));
  DrawBackgroundPicture(105, 305);
  std::copy(chars.begin(), chars.end(), s.chars);
  std::copy(attrs.begin(), attrs.end(), s.attrs);
  s.dirtyRows = ~0u;
  GotoXY(x, y);
  Console().backend->SetCaret(true);
  ConsoleRefresh();
  const Shot whole = Capture([&](const Shot& shot) { return Differing(pieces, shot) == 0; });
  EXPECT_EQ(Differing(pieces, whole), 0);
  // The scene holds what it should: the picture, and the caret after "Z".
  EXPECT_TRUE(Near(whole.At(108, 308), 0xFF0000, 12));
  EXPECT_EQ(CountInCell(whole, 70, 3, kYellow), 2 * kCellW);
}

TEST_F(WindowTest, AResizedWindowIsDrawnAgainFromTheCellsItShows) {
  for (int row = 1; row <= 20; ++row) {
    GotoXY(row, row);
    TextBackground(row % 8);
    WriteBuf("resize " + std::to_string(row));
  }
  Console().backend->SetCaret(true);
  ConsoleRefresh();
  const Shot before = Capture([](const Shot& shot) { return CountInCell(shot, 19, 19, kBlue) == 0; });
  ASSERT_GE(before.width, 80 * kCellW);
  // Pixels of the top-left w x h that differ from the first shot.
  auto changed = [&](const Shot& shot, int w, int h) {
    if (shot.width < w || shot.height < h) return -1;
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += shot.At(x, y) != before.At(x, y);
    return n;
  };
  auto resize = [&](int w, int h) {
    return RunProgram({"xdotool", "search", "--sync", "--name", title_, "windowsize", "--sync", std::to_string(w),
                       std::to_string(h)});
  };
  // Smaller than the cells: a part of them; larger: all, with black beyond.
  ASSERT_EQ(resize(430, 270), 0);
  const Shot small = Capture([&](const Shot& shot) { return shot.width == 430 && changed(shot, 430, 270) == 0; }, true);
  EXPECT_EQ(small.width, 430);
  EXPECT_EQ(changed(small, 430, 270), 0);
  ASSERT_EQ(resize(900, 560), 0);
  const Shot large = Capture([&](const Shot& shot) {
    return shot.width == 900 && changed(shot, 80 * kCellW, 25 * kCellH) == 0 && shot.At(850, 540) == kBlack;
  });
  EXPECT_EQ(large.width, 900);
  EXPECT_EQ(changed(large, 80 * kCellW, 25 * kCellH), 0);
  EXPECT_EQ(large.At(850, 540), kBlack);
  EXPECT_EQ(large.At(400, 530), kBlack);
}

TEST_F(WindowTest, AChordTypedThroughTheKeyboardBecomesOneCharacter) {
  Console().braille.SetMode(1);
  // The window must have the focus for the server to send it the keys.
  const int rc = RunProgram({"xdotool", "search", "--sync", "--name", title_, "windowfocus", "--sync", "keydown", "f",
                      "keydown", "d", "keyup", "f", "keyup", "d", "key", "x"});
  ASSERT_EQ(rc, 0);
  std::string typed;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (typed.size() < 2 && std::chrono::steady_clock::now() < end) {
    if (KeyPressed())
      typed += static_cast<char>(ReadKey());
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Dots 1 and 2 are "b"; x is no dot key, so its release alone is an
  // empty chord: a space.
  EXPECT_EQ(typed, "b ");
  Console().braille.SetMode(0);
}

TEST_F(WindowTest, KeysTypedIntoTheWindowReachTheQueueWithTheSharedCodes) {
  const int rc = RunProgram({"xdotool", "search", "--sync", "--name", title_, "windowfocus", "--sync", "key", "a",
                      "shift+b", "F5", "ctrl+Up", "shift+Insert", "alt+x", "Return"});
  ASSERT_EQ(rc, 0);
  std::vector<int> keys;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (keys.size() < 11 && std::chrono::steady_clock::now() < end) {
    if (KeyPressed())
      keys.push_back(ReadKey());
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(keys, (std::vector<int>{'a', 'B', 0, key::F5, 0, key::CtrlUp, 0, key::ShiftInsert, 0, key::AltX,
                                    key::Enter}));
}

TEST(WindowFallback, WithoutADisplayThereIsNoWindowAndANote) {
  ScopedEnv display("DISPLAY", std::nullopt);
  ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  std::string note;
  EXPECT_EQ(MakeWindowBackend(WindowOptions{}, note), nullptr);
  EXPECT_EQ(note, Utf8ToCp1252("Sem tela gráfica: o console fica no terminal."));
}

TEST(Pictures, FilesAreDecodedOrRefused) {
  TempFolder folder("picture");
  const std::string dir = folder.path();
  const std::string jpeg = MakeJpeg(64, 32);
  const struct {
    const char* name;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"a.jpg", jpeg, true},
      {"sem-extensao", jpeg, true},  // known by its bytes, not its name
      {"b.bmp", MakeBmp(5, 3, 0x102030), true},
      {"cortada.jpg", jpeg.substr(0, jpeg.size() / 2), false},
      {"texto.jpg", "isto não é uma imagem", false},
      {"vazia.bmp", "", false},
      {"cabecalho.bmp", MakeBmp(5, 3, 0).substr(0, 40), false},
      {"enorme.bmp", MakeBmp(5, 3, 0).replace(18, 4, std::string("\xA0\x86\x01\x00", 4)), false},  // 100000 wide
  };
  for (const auto& c : cases) {
    const std::string path = dir + "/" + c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    Picture p;
    EXPECT_EQ(LoadPicture(path, p), c.ok) << c.name;
  }
  Picture p;
  EXPECT_FALSE(LoadPicture(dir + "/falta.jpg", p));
  ASSERT_TRUE(LoadPicture(dir + "/a.jpg", p));
  EXPECT_EQ(p.width, 64);
  EXPECT_EQ(p.height, 32);
  EXPECT_TRUE(Near(p.At(2, 2), 0xFF0000, 8));
  EXPECT_TRUE(Near(p.At(60, 30), 0x00FF00, 8));
  ASSERT_TRUE(LoadPicture(dir + "/b.bmp", p));
  EXPECT_EQ(p.width, 5);
  EXPECT_EQ(p.height, 3);
  EXPECT_EQ(p.At(0, 0), 0xFFFFFFu);  // the file's last row is the top one
  EXPECT_EQ(p.At(4, 2), 0x102030u);
}

}  // namespace
}  // namespace zentril::testing
