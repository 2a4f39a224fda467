// What the console's cell model needs from whatever shows it to the user.
// The console owns the cells, the key queue and the waits; a back end only
// mirrors the cells (terminal), or copies the written text (plain), and
// delivers key events. Back ends that read bytes (terminal, plain) name
// the descriptor and how its bytes are decoded; one that gets key events
// of its own (a window, with key downs and ups) hands over a source of
// them instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/keyinput.h"
#include "platform/picture.h"

namespace zentril {

// The magnifier band over the cells, as the console hands it on.
struct BandView {
  bool visible = false;
  int row = 0;    // 0-based screen row the band starts on
  int scale = 1;  // 1-10: how much larger than the cells it should be
  std::string_view text;  // the characters shown, Windows-1252
  int cursorAt = -1;      // index in `text` drawn in the cursor colour
  uint32_t letter = 0;    // 0xRRGGBB
  uint32_t background = 0;
  uint32_t cursor = 0;
  unsigned serial = 0;  // changes with every show
};

struct ScreenView {
  const uint8_t* chars = nullptr;  // cols x rows, row-major, Windows-1252
  const uint8_t* attrs = nullptr;  // low nibble foreground, high background
  int cols = 0;
  int rows = 0;
  int cursorX = 0;  // absolute cell of the cursor, 0-based
  int cursorY = 0;
  uint32_t dirtyRows = 0;          // rows changed since the last Present
  const uint32_t* colours = nullptr;  // 16 entries 0xRRGGBB, one per colour index
  int baseBackground = 0;  // colour index of the screen's own background (CORFUNDO)
  BandView band;
};

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;

  // Where the console takes its key events from; by default the bytes of
  // InputFd decoded as DecoderOptions says.
  virtual std::unique_ptr<KeyEventSource> OpenKeyEvents() {
    return std::make_unique<KeyInput>(InputFd(), DecoderOptions());
  }
  // Descriptor keys come from (-1: none) and how its bytes are decoded.
  virtual int InputFd() const { return -1; }
  virtual KeyDecoderOptions DecoderOptions() const { return {}; }
  // True when keys typed ahead go into the key queue as soon as they are
  // read (a user at a terminal). False for scripted input: a key moves
  // into the queue only when the program looks for one, so that discarding
  // the queue (Beep, FlushKeys) never eats input meant for later prompts.
  virtual bool TypeAhead() const = 0;
  // True when key events include releases (a window); terminals and pipes
  // only ever report keys going down.
  virtual bool ReportsKeyUps() const { return false; }

  // Text the console wrote, for back ends that keep a transcript: printable
  // Windows-1252 bytes, and "\n" for each line feed.
  virtual bool WantsTranscript() const { return false; }
  virtual void Transcript(std::string_view) {}

  // Brings the user's view up to date with the cells.
  virtual void Present(const ScreenView&) {}
  // Columns and rows the user sees; false when the back end has no size
  // of its own (plain).
  virtual bool ViewSize(int& /*cols*/, int& /*rows*/) const { return false; }
  // A notice drawn over the bottom of the view, outside the cells, until
  // it is replaced (empty: none).
  virtual void SetNotice(std::string_view) {}
  // Whether the caret shows (at the cursor cell) from the next Present on.
  virtual void SetCaret(bool) {}
  virtual void SetTitle(std::string_view) {}
  // The picture behind the text (nullptr: none), its top-left corner at
  // pixel (x, y) of the view. The caller keeps it alive until the next call.
  virtual void SetPicture(const Picture*, int /*x*/, int /*y*/) {}
  // Iconifies the window showing the console, or restores and raises it.
  virtual void ShowWindow(bool) {}
  virtual void Bell() {}
  // Sends what was batched.
  virtual void Flush() {}
  // Gives the terminal back (end of program).
  virtual void Restore() {}
};

// How the terminal draws a cell so that it can be read, whatever the
// colours: a background that would hardly differ from the screen's own
// (`base`), such as the line editor's selection (8 on 0), is swapped with
// the foreground (reverse video); then a foreground with too little
// contrast against its background (colour 14 on 15, 0 on 0) is moved
// towards black or white until it stands out. The cells keep their colour
// numbers; only the drawing changes.
struct CellRgb {
  uint32_t fg;
  uint32_t bg;
};
CellRgb LegibleColours(uint32_t fg, uint32_t bg, uint32_t base);
// The contrast ratio of two colours, 1 (equal) to 21 (black and white).
double ContrastRatio(uint32_t a, uint32_t b);

std::unique_ptr<ConsoleBackend> MakePlainBackend(int inFd, int outFd);

// The window's [VIDEO] settings.
struct WindowOptions {
  std::string font = "DejaVu Sans Mono";  // FONTE: a face name or a font file
  int charWidth = 0;   // LARGURALETRA in pixels (0: from the screen's work area)
  int charHeight = 0;  // ALTURALETRA
  int weight = 700;    // PESOLETRA: 600 and above draw bold
  bool maximized = false;  // CANTOTELA other than "S..."
  std::string title;   // Windows-1252
};
// The console in a desktop window of its own: key downs and ups, mouse
// clicks, pictures, the magnifier band. nullptr when no window can be
// opened (no display); `note` (Windows-1252) then says so, and it also
// tells of a font that was not found and replaced.
std::unique_ptr<ConsoleBackend> MakeWindowBackend(const WindowOptions& options, std::string& note);
std::unique_ptr<ConsoleBackend> MakeTerminalBackend(int inFd, int outFd);
// The back end on the process's standard input and output: "plain" or
// "terminal" as asked, else terminal when both are terminals, else plain.
std::unique_ptr<ConsoleBackend> MakeStdioBackend(std::string_view kind);

// Writes all of `data` to fd (retrying after interruptions); false on error.
bool WriteFully(int fd, std::string_view data);

}  // namespace zentril
