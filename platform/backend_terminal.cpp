// The console in a terminal: the 80 x 25 cells drawn at the top-left of
// the alternate screen, by difference against what the terminal already
// shows, in 24-bit colour made legible (LegibleColours). Output is batched
// and sent once per Flush. The cursor is never left where a write could
// scroll the terminal: the last column of a row is written with an
// explicit move after it.
//
// Each terminal row shows one thing: the cells, the magnifier band, the
// console's notice (at the bottom), or nothing (below the cells). When
// what a row shows changes, the row is erased and drawn whole. The band
// uses double-width, double-height lines where the terminal draws them
// (xterm itself; not a multiplexer such as tmux in between), else it is a
// plain row in the band's colours.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console_backend.h"
#include "platform/eventloop.h"
#include "platform/terminal_state.h"
#include "platform/text.h"

namespace zentril {
namespace {

// Alternate screen, title saved, cursor hidden, mouse buttons in SGR-1006
// form, focus reports, screen cleared.
constexpr std::string_view kEnter =
    "\x1b[?1049h\x1b[22;0t\x1b[?25l\x1b[?1000h\x1b[?1006h\x1b[?1004h\x1b[0m\x1b[H\x1b[2J";
constexpr std::string_view kLeave =
    "\x1b[0m\x1b[?1004l\x1b[?1006l\x1b[?1000l\x1b[0 q\x1b[?25h\x1b[?1049l\x1b[23;0t";

// What each Windows-1252 byte looks like on the terminal. Control bytes and
// the unassigned ones never reach a terminal as such.
const std::array<std::string, 256>& Glyphs() {
  static const std::array<std::string, 256> glyphs = [] {
    std::array<std::string, 256> g;
    for (int b = 0; b < 256; ++b) {
      const char32_t cp = Cp1252ToUnicode(static_cast<unsigned char>(b));
      if (b < 32 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0))
        g[static_cast<size_t>(b)] = b < 32 ? " " : "?";
      else
        g[static_cast<size_t>(b)] = Cp1252ToUtf8(std::string(1, static_cast<char>(b)));
    }
    return g;
  }();
  return glyphs;
}

constexpr int kBandCols = 80;  // the band spans the console's width
constexpr uint32_t kNoticeFg = 0x000000;
constexpr uint32_t kNoticeBg = 0xFFFF00;
constexpr double kTextContrast = 4.5;  // enough for text read by low vision
constexpr double kSameBackground = 1.5;  // below this two backgrounds look alike

double Linear(uint32_t channel) {
  const double c = channel / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(uint32_t rgb) {
  return 0.2126 * Linear((rgb >> 16) & 0xFF) + 0.7152 * Linear((rgb >> 8) & 0xFF) + 0.0722 * Linear(rgb & 0xFF);
}

uint32_t Mix(uint32_t from, uint32_t to, int step, int steps) {
  uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    const int a = static_cast<int>((from >> shift) & 0xFF);
    const int b = static_cast<int>((to >> shift) & 0xFF);
    out |= static_cast<uint32_t>(a + (b - a) * step / steps) << shift;
  }
  return out;
}

// The foreground moved the shortest way (towards black or towards white)
// to a colour that reaches the text contrast against bg; the better of
// black and white when neither does.
uint32_t Readable(uint32_t fg, uint32_t bg) {
  if (ContrastRatio(fg, bg) >= kTextContrast) return fg;
  constexpr int kSteps = 16;
  for (int step = 1; step <= kSteps; ++step)
    for (uint32_t target : {0x000000u, 0xFFFFFFu}) {
      const uint32_t c = Mix(fg, target, step, kSteps);
      if (ContrastRatio(c, bg) >= kTextContrast) return c;
    }
  return ContrastRatio(0x000000, bg) >= ContrastRatio(0xFFFFFF, bg) ? 0x000000 : 0xFFFFFF;
}

// xterm sets XTERM_VERSION; a multiplexer started from it keeps the
// variable but draws every line single-size.
bool HasDoubleSizeLines() {
  if (std::getenv("TMUX") || std::getenv("STY")) return false;
  const char* term = std::getenv("TERM");
  return term && std::strncmp(term, "xterm", 5) == 0 && std::getenv("XTERM_VERSION");
}

class TerminalBackend final : public ConsoleBackend {
 public:
  TerminalBackend(int inFd, int outFd) : in_(inFd), out_(outFd), doubleSize_(HasDoubleSizeLines()) {
    TerminalEnter(in_, out_, kEnter, kLeave);
    QuerySize();
    if (TerminalNoticeFd() >= 0)
      noticeWatch_ = WatchFd(TerminalNoticeFd(), POLLIN, [this](short) {
        const unsigned what = TakeTerminalNotices();
        if (what & kNoticeResized) QuerySize();
        if (what & kNoticeContinued) {
          // Taking the terminal again hid the cursor and saved the shell's
          // title: the caret and our title are set again by the redraw.
          caretShown_ = false;
          if (!title_.empty()) buffer_ += title_;
        }
        if (what) fullRedraw_ = true;
      });
  }
  ~TerminalBackend() override {
    if (noticeWatch_ >= 0) UnwatchFd(noticeWatch_);
    Restore();
  }

  int InputFd() const override { return in_; }
  KeyDecoderOptions DecoderOptions() const override { return KeyDecoderOptions{true}; }
  bool TypeAhead() const override { return true; }

  bool ViewSize(int& cols, int& rows) const override {
    if (!sizeKnown_) return false;
    cols = termCols_;
    rows = termRows_;
    return true;
  }
  void SetNotice(std::string_view text) override { notice_ = text; }
  void Present(const ScreenView& v) override;
  void SetCaret(bool visible) override { caretWanted_ = visible; }
  void SetTitle(std::string_view title) override {
    std::string clean;
    for (char c : title) {
      const auto b = static_cast<unsigned char>(c);
      const char32_t cp = Cp1252ToUnicode(b);
      if (b >= 32 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0)) clean += c;
    }
    title_ = "\x1b]2;" + Cp1252ToUtf8(clean) + "\x07";
    buffer_ += title_;
  }
  // xterm's window operations: 2 iconifies, 1 de-iconifies, 5 raises.
  // Terminals that do not offer them ignore the sequences.
  void ShowWindow(bool visible) override { buffer_ += visible ? "\x1b[1t\x1b[5t" : "\x1b[2t"; }
  void Bell() override { buffer_ += '\a'; }
  void Flush() override {
    if (buffer_.empty()) return;
    WriteFully(out_, buffer_);
    buffer_.clear();
  }
  void Restore() override {
    Flush();
    TerminalRestore();
  }

 private:
  enum class Shows { Unknown, Cells, Band, Notice, Nothing };

  void QuerySize() {
    winsize ws{};
    if (::ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      termCols_ = ws.ws_col;
      termRows_ = ws.ws_row;
      sizeKnown_ = true;
    }
  }
  void MoveTo(int x, int y) {
    if (x == cx_ && y == cy_) return;
    char seq[32];
    std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", y + 1, x + 1);
    buffer_ += seq;
    cx_ = x;
    cy_ = y;
  }
  void SetRgb(uint32_t fg, uint32_t bg) {
    if (fg == curFg_ && bg == curBg_) return;
    char seq[64];
    std::snprintf(seq, sizeof seq, "\x1b[38;2;%u;%u;%u;48;2;%u;%u;%um", (fg >> 16) & 0xFF, (fg >> 8) & 0xFF,
                  fg & 0xFF, (bg >> 16) & 0xFF, (bg >> 8) & 0xFF, bg & 0xFF);
    buffer_ += seq;
    curFg_ = fg;
    curBg_ = bg;
  }
  // Erases a row to the terminal's own colours, single-size again.
  void EraseRow(int y) {
    cx_ = -1;
    MoveTo(0, y);
    if (lineDouble_[static_cast<size_t>(y)]) buffer_ += "\x1b#5";
    lineDouble_[static_cast<size_t>(y)] = false;
    buffer_ += "\x1b[0m\x1b[2K";
    curFg_ = curBg_ = kUnknownRgb;
  }
  void Forget() {
    cx_ = cy_ = -1;
    curFg_ = curBg_ = kUnknownRgb;
  }
  void MakeAttrColours(const ScreenView& v) {
    const uint32_t base = v.colours[v.baseBackground & 0x0F];
    for (int a = 0; a < 256; ++a) {
      const CellRgb c = LegibleColours(v.colours[a & 0x0F], v.colours[a >> 4], base);
      attrFg_[static_cast<size_t>(a)] = c.fg;
      attrBg_[static_cast<size_t>(a)] = c.bg;
    }
  }
  void DrawCells(const ScreenView& v, int y, bool whole);
  void DrawBand(const BandView& b, int y, bool doubled);
  void DrawNotice(const std::vector<std::string>& lines, int top, int y);

  static constexpr uint32_t kUnknownRgb = 0xFFFFFFFF;

  int in_;
  int out_;
  const bool doubleSize_;
  int noticeWatch_ = -1;
  int termCols_ = 80;
  int termRows_ = 25;
  bool sizeKnown_ = false;
  bool fullRedraw_ = true;
  bool caretWanted_ = false;
  bool caretShown_ = false;
  std::string title_;  // the sequence that sets our title, sent again after a stop
  int cx_ = -1;  // where the terminal's cursor is; -1 unknown
  int cy_ = -1;
  uint32_t curFg_ = kUnknownRgb;  // colours in effect
  uint32_t curBg_ = kUnknownRgb;
  std::vector<uint8_t> shownChars_;
  std::vector<uint8_t> shownAttrs_;
  std::array<uint32_t, 16> shownColours_{};
  int shownBase_ = -1;
  std::array<uint32_t, 256> attrFg_{};
  std::array<uint32_t, 256> attrBg_{};
  std::vector<Shows> rowShows_;     // per terminal row
  std::vector<bool> lineDouble_;    // per terminal row
  std::string shownBand_;           // what the band rows were drawn from
  std::string shownNotice_;
  unsigned drawnSerial_ = 0;        // the band show last drawn
  bool bandDrawn_ = false;
  bool bandCovered_ = false;        // the console repainted over that show
  std::string notice_;
  std::string buffer_;
};

// Splits the notice into rows as wide as the terminal.
std::vector<std::string> NoticeLines(const std::string& text, int cols, int rows) {
  std::vector<std::string> lines;
  std::string_view rest = text;
  while (!rest.empty() && static_cast<int>(lines.size()) < rows) {
    size_t n = std::min(rest.size(), static_cast<size_t>(cols));
    if (n < rest.size()) {
      const size_t blank = rest.substr(0, n + 1).find_last_of(' ');
      if (blank != std::string_view::npos && blank > 0) n = blank;
    }
    lines.emplace_back(rest.substr(0, n));
    rest.remove_prefix(n);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  return lines;
}

void TerminalBackend::DrawCells(const ScreenView& v, int y, bool whole) {
  const auto& glyphs = Glyphs();
  const int maxX = std::min(v.cols, termCols_);
  for (int x = 0; x < maxX; ++x) {
    const size_t i = static_cast<size_t>(y * v.cols + x);
    const uint8_t ch = v.chars[i];
    const uint8_t at = v.attrs[i];
    if (!whole && shownChars_[i] == ch && shownAttrs_[i] == at) continue;
    MoveTo(x, y);
    SetRgb(attrFg_[at], attrBg_[at]);
    buffer_ += glyphs[ch];
    shownChars_[i] = ch;
    shownAttrs_[i] = at;
    // At the terminal's last column the cursor waits to wrap: unknown.
    cx_ = x + 1 < termCols_ ? x + 1 : -1;
  }
}

void TerminalBackend::DrawBand(const BandView& b, int y, bool doubled) {
  const auto& glyphs = Glyphs();
  cx_ = -1;  // a line's size is set where the cursor stands: move there for sure
  MoveTo(0, y);
  if (doubled) {
    buffer_ += y == b.row ? "\x1b#3" : "\x1b#4";  // top and bottom halves
    lineDouble_[static_cast<size_t>(y)] = true;
  }
  // A double-width line holds half as many characters.
  const int width = doubled ? std::min(kBandCols / 2, termCols_ / 2) : std::min(kBandCols, termCols_);
  const uint32_t letter = Readable(b.letter, b.background);
  const uint32_t cursor = Readable(b.cursor, b.background);
  for (int x = 0; x < width; ++x) {
    const uint8_t ch = x < static_cast<int>(b.text.size()) ? static_cast<uint8_t>(b.text[static_cast<size_t>(x)]) : ' ';
    SetRgb(x == b.cursorAt ? cursor : letter, b.background);
    buffer_ += glyphs[ch];
  }
  cx_ = -1;  // columns of a double-width line are not the cells' columns
}

void TerminalBackend::DrawNotice(const std::vector<std::string>& lines, int top, int y) {
  const auto& glyphs = Glyphs();
  MoveTo(0, y);
  SetRgb(kNoticeFg, kNoticeBg);
  const std::string& line = lines[static_cast<size_t>(y - top)];
  for (int x = 0; x < termCols_; ++x)
    buffer_ += glyphs[x < static_cast<int>(line.size()) ? static_cast<uint8_t>(line[static_cast<size_t>(x)]) : ' '];
  cx_ = -1;
}

void TerminalBackend::Present(const ScreenView& v) {
  const size_t cells = static_cast<size_t>(v.cols * v.rows);
  if (shownChars_.size() != cells || !std::equal(shownColours_.begin(), shownColours_.end(), v.colours) ||
      shownBase_ != v.baseBackground || static_cast<int>(rowShows_.size()) != termRows_)
    fullRedraw_ = true;
  uint32_t rows = v.dirtyRows;
  const uint32_t allRows = v.rows >= 32 ? ~0u : (1u << v.rows) - 1;
  const bool repainted = (rows & allRows) == allRows;
  if (fullRedraw_) {
    buffer_ += "\x1b[0m";
    for (size_t y = 0; y < lineDouble_.size(); ++y)
      if (lineDouble_[y]) buffer_ += "\x1b[" + std::to_string(y + 1) + ";1H\x1b#5";
    buffer_ += "\x1b[H\x1b[2J";
    shownChars_.assign(cells, 0);
    shownAttrs_.assign(cells, 0);
    std::copy(v.colours, v.colours + 16, shownColours_.begin());
    shownBase_ = v.baseBackground;
    MakeAttrColours(v);
    rowShows_.assign(static_cast<size_t>(termRows_), Shows::Unknown);
    lineDouble_.assign(static_cast<size_t>(termRows_), false);
    Forget();
    fullRedraw_ = false;
  }

  // A show stays until the console repaints the whole screen after it, as
  // a clear or a scroll would paint over it in a window.
  const BandView& band = v.band;
  if (band.visible && bandDrawn_ && band.serial == drawnSerial_ && repainted) bandCovered_ = true;
  if (band.serial != drawnSerial_ || !band.visible) bandCovered_ = false;
  const std::vector<std::string> notice = NoticeLines(notice_, termCols_, termRows_);
  const int noticeTop = termRows_ - static_cast<int>(notice.size());
  const bool bandShown = band.visible && !bandCovered_ && band.row >= 0 && band.row < termRows_;
  // Both halves of a double-height band must show.
  const bool doubled = bandShown && doubleSize_ && band.scale >= 2 && band.row + 1 < std::min(noticeTop, v.rows);
  const int bandEnd = bandShown ? band.row + (doubled ? 2 : 1) : -1;
  std::string bandKey;
  if (bandShown) {
    char colours[64];
    std::snprintf(colours, sizeof colours, "%d %d %06x %06x %06x %d|", band.cursorAt, doubled, band.letter,
                  band.background, band.cursor, termCols_);
    bandKey = colours + std::string(band.text);
  }
  const std::string noticeKey = std::to_string(termCols_) + "|" + notice_;

  for (int y = 0; y < termRows_; ++y) {
    Shows shows = Shows::Nothing;
    if (!notice.empty() && y >= noticeTop)
      shows = Shows::Notice;
    else if (bandShown && y >= band.row && y < bandEnd)
      shows = Shows::Band;
    else if (y < v.rows)
      shows = Shows::Cells;
    Shows& was = rowShows_[static_cast<size_t>(y)];
    const bool changed = shows != was || (shows == Shows::Band && bandKey != shownBand_) ||
                         (shows == Shows::Notice && noticeKey != shownNotice_);
    if (changed && was != Shows::Unknown) EraseRow(y);
    switch (shows) {
      case Shows::Cells:
        if (changed || (rows & (1u << y))) DrawCells(v, y, changed);
        break;
      case Shows::Band:
        if (changed) DrawBand(band, y, doubled);
        break;
      case Shows::Notice:
        if (changed) DrawNotice(notice, noticeTop, y);
        break;
      case Shows::Nothing:
      case Shows::Unknown:
        break;
    }
    was = shows;
  }
  shownBand_ = bandKey;
  shownNotice_ = noticeKey;
  if (bandShown) {
    bandDrawn_ = true;
    drawnSerial_ = band.serial;
  } else if (!band.visible) {
    bandDrawn_ = false;
  }

  const bool caretFits = v.cursorX < termCols_ && v.cursorY < termRows_ &&
                         rowShows_[static_cast<size_t>(v.cursorY)] == Shows::Cells;
  if (caretWanted_ && caretFits) {
    MoveTo(v.cursorX, v.cursorY);
    if (!caretShown_) buffer_ += "\x1b[4 q\x1b[?25h";  // an underline: the bar on the base line
    caretShown_ = true;
  } else if (caretShown_) {
    buffer_ += "\x1b[?25l";
    caretShown_ = false;
  }
}

}  // namespace

double ContrastRatio(uint32_t a, uint32_t b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

CellRgb LegibleColours(uint32_t fg, uint32_t bg, uint32_t base) {
  if (bg != base && ContrastRatio(bg, base) < kSameBackground) std::swap(fg, bg);
  return {Readable(fg, bg), bg};
}

std::unique_ptr<ConsoleBackend> MakeTerminalBackend(int inFd, int outFd) {
  return std::make_unique<TerminalBackend>(inFd, outFd);
}

std::unique_ptr<ConsoleBackend> MakeStdioBackend(std::string_view kind) {
  bool terminal = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
  if (kind == "plain") terminal = false;
  if (kind == "terminal") terminal = true;
  return terminal ? MakeTerminalBackend(STDIN_FILENO, STDOUT_FILENO) : MakePlainBackend(STDIN_FILENO, STDOUT_FILENO);
}

}  // namespace zentril
