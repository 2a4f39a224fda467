// The console in a terminal: the 80 x 25 cells drawn at the top-left of
// the alternate screen, by difference against what the terminal already
// shows, in 24-bit colour. Output is batched and sent once per Flush. The
// cursor is never left where a write could scroll the terminal: the last
// column of a row is written with an explicit move after it.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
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

class TerminalBackend final : public ConsoleBackend {
 public:
  TerminalBackend(int inFd, int outFd) : in_(inFd), out_(outFd) {
    TerminalEnter(in_, out_, kEnter, kLeave);
    QuerySize();
    if (TerminalNoticeFd() >= 0)
      noticeWatch_ = WatchFd(TerminalNoticeFd(), POLLIN, [this](short) {
        const unsigned what = TakeTerminalNotices();
        if (what & kNoticeResized) QuerySize();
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

  void Present(const ScreenView& v) override;
  void SetCaret(bool visible) override { caretWanted_ = visible; }
  void SetTitle(std::string_view title) override {
    std::string clean;
    for (char c : title) {
      const auto b = static_cast<unsigned char>(c);
      const char32_t cp = Cp1252ToUnicode(b);
      if (b >= 32 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0)) clean += c;
    }
    buffer_ += "\x1b]2;" + Cp1252ToUtf8(clean) + "\x07";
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

  void QuerySize() {
    winsize ws{};
    if (::ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      termCols_ = ws.ws_col;
      termRows_ = ws.ws_row;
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
  void SetAttr(uint8_t attr, const uint32_t* colours) {
    if (attr == curAttr_) return;
    const uint32_t fg = colours[attr & 0x0F];
    const uint32_t bg = colours[attr >> 4];
    char seq[64];
    std::snprintf(seq, sizeof seq, "\x1b[38;2;%u;%u;%u;48;2;%u;%u;%um", (fg >> 16) & 0xFF, (fg >> 8) & 0xFF,
                  fg & 0xFF, (bg >> 16) & 0xFF, (bg >> 8) & 0xFF, bg & 0xFF);
    buffer_ += seq;
    curAttr_ = attr;
  }

  int in_;
  int out_;
  int noticeWatch_ = -1;
  int termCols_ = 80;
  int termRows_ = 25;
  bool fullRedraw_ = true;
  bool caretWanted_ = false;
  bool caretShown_ = false;
  int cx_ = -1;  // where the terminal's cursor is; -1 unknown
  int cy_ = -1;
  int curAttr_ = -1;  // SGR in effect; -1 unknown
  std::vector<uint8_t> shownChars_;
  std::vector<uint8_t> shownAttrs_;
  std::array<uint32_t, 16> shownColours_{};
  std::string buffer_;
};

void TerminalBackend::Present(const ScreenView& v) {
  const size_t cells = static_cast<size_t>(v.cols * v.rows);
  if (shownChars_.size() != cells ||
      !std::equal(shownColours_.begin(), shownColours_.end(), v.colours))
    fullRedraw_ = true;
  uint32_t rows = v.dirtyRows;
  if (fullRedraw_) {
    buffer_ += "\x1b[0m\x1b[H\x1b[2J";
    shownChars_.assign(cells, 0);
    shownAttrs_.assign(cells, 0);
    std::copy(v.colours, v.colours + 16, shownColours_.begin());
    cx_ = cy_ = -1;
    curAttr_ = -1;
    rows = ~0u;
    fullRedraw_ = false;
    // The clear left every cell blank; mark them unknown so all are drawn.
    std::fill(shownChars_.begin(), shownChars_.end(), 0);
  }
  const auto& glyphs = Glyphs();
  const int maxX = std::min(v.cols, termCols_);
  const int maxY = std::min(v.rows, termRows_);
  for (int y = 0; y < maxY; ++y) {
    if (!(rows & (1u << y))) continue;
    for (int x = 0; x < maxX; ++x) {
      const size_t i = static_cast<size_t>(y * v.cols + x);
      const uint8_t ch = v.chars[i];
      const uint8_t at = v.attrs[i];
      if (shownChars_[i] == ch && shownAttrs_[i] == at) continue;
      MoveTo(x, y);
      SetAttr(at, v.colours);
      buffer_ += glyphs[ch];
      shownChars_[i] = ch;
      shownAttrs_[i] = at;
      // At the terminal's last column the cursor waits to wrap: unknown.
      cx_ = x + 1 < termCols_ ? x + 1 : -1;
    }
  }
  const bool caretFits = v.cursorX < termCols_ && v.cursorY < termRows_;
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
