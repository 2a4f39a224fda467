// Life cycle and output of the console: creation on first use, the write
// operations over the cell model, the title, and the way out (DoneConsole,
// which restores the terminal, writes the screen dump and the last speech
// log line, and ends the process).
#include "console/crt.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "console/console_state.h"
#include "console/magnifier.h"
#include "console/screen.h"
#include "console/tone.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "speech/speech.h"
#include "speech/speechlog.h"

namespace zentril {
namespace {

constexpr size_t kTitleMax = 140;

// What the console knows of the size of the user's view: a terminal
// smaller than the screen hides cells, which the user must hear about.
struct ViewWatch {
  int cols = 0;
  int rows = 0;
  bool small = false;
  std::string toSay;  // said at the next safe moment (ConsoleSayNotices)
  bool saying = false;
};

ViewWatch& Watch() {
  static ViewWatch watch;
  return watch;
}

// Compares the view's size with the last one seen; a change to a size
// below the screen's puts up (and queues for speech) a notice with both
// sizes, and the way back to a size that holds the screen takes it down.
void CheckViewSize(ConsoleBackend& backend) {
  ViewWatch& w = Watch();
  int cols = 0;
  int rows = 0;
  if (!backend.ViewSize(cols, rows) || (cols == w.cols && rows == w.rows)) return;
  w.cols = cols;
  w.rows = rows;
  const bool small = cols < ScreenCols || rows < ScreenRows;
  if (small) {
    w.toSay = ViewSizeNotice(cols, rows);
    backend.SetNotice(w.toSay);
  } else if (w.small) {
    w.toSay = "Terminal com " + std::to_string(cols) + " colunas por " + std::to_string(rows) +
              " linhas; a tela cabe inteira.";
    backend.SetNotice("");
  }
  w.small = small;
}

// Stands in for the back end once the console has finished, so that late
// writes (from other exit routines) touch only the cells.
class FinishedBackend final : public ConsoleBackend {
 public:
  bool TypeAhead() const override { return false; }
};

std::string InitialCaption() {
  std::string caption = ProgramFolder() + "/" + program_invocation_short_name;
  if (caption.size() > 80) caption.resize(80);
  return caption;
}

// ZENTRIL_CONSOLE (or --console), else [VIDEO] CONSOLE; a window that
// cannot open leaves the console on the terminal, and the user hears why.
std::unique_ptr<ConsoleBackend> ChooseBackend(const VideoSettings& video, std::string& note) {
  const char* env = std::getenv("ZENTRIL_CONSOLE");
  const std::string kind = env && *env ? env : video.console;
  if (kind == "window" || kind == "janela") {
    WindowOptions o;
    o.font = video.font;
    o.charWidth = video.charWidth;
    o.charHeight = video.charHeight;
    o.weight = video.weight;
    o.maximized = video.maximized;
    o.title = Console().created ? Console().title : InitialCaption();
    if (auto window = MakeWindowBackend(o, note)) return window;
    return MakeStdioBackend("");
  }
  return MakeStdioBackend(kind);
}

void WriteScreenDump() {
  const char* path = std::getenv("ZENTRIL_SCREEN_DUMP");
  if (!path || !*path) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << ScreenText();
}

// Everything DoneConsole does except ending the process; also run at exit.
void FinishConsole() {
  ConsoleState& c = Console();
  if (c.finished) return;
  c.finished = true;
  if (c.backend) {
    c.backend->Restore();
    // Released now, while the event loop they are registered with exists.
    auto finished = std::make_unique<FinishedBackend>();
    c.input = finished->OpenKeyEvents();
    c.backend = std::move(finished);
  }
  c.queue.Clear();
  WriteScreenDump();
  CloseSpeechLog();
}

void StartConsole(std::unique_ptr<ConsoleBackend> backend) {
  ConsoleState& c = Console();
  c.video = ReadVideoSettings(SettingsFile());
  for (size_t i = 0; i < c.colours.size(); ++i) c.colours[i] = PaletteRgb(c.video.colourMap[i]);
  TextAttr = c.video.textAttr;
  ScreenReset(TextAttr);
  c.queue.Clear();
  c.input.reset();
  c.backend = std::move(backend);
  c.input = c.backend->OpenKeyEvents();
  c.braille.SetMode(c.video.brailleMode);
  c.picture.reset();
  if (!c.created) {
    c.title = InitialCaption();
    std::atexit(FinishConsole);
  }
  c.created = true;
  c.finished = false;
  Watch() = ViewWatch{};
  ConsoleRefresh();
}

// Cell (x, y) given 1-based relative to the text window; -1 outside.
int CellIndex(int x, int y) {
  const WindowRect w = CurrentWindow();
  if (x < 1 || y < 1 || x > w.Width() || y > w.Height()) return -1;
  return (w.y1 + y - 1) * ScreenCols + w.x1 + x - 1;
}

}  // namespace

ConsoleState& Console() {
  static ConsoleState state;
  static const bool keysInstalled = (UseConsoleKeys(), true);
  (void)keysInstalled;
  return state;
}

void UseConsoleBackend(std::unique_ptr<ConsoleBackend> backend) { StartConsole(std::move(backend)); }

void InitConsole() {
  if (Console().created) return;
  std::string note;
  StartConsole(ChooseBackend(ReadVideoSettings(SettingsFile()), note));
  if (!note.empty()) Watch().toSay = note;
}

void ConsoleRefresh() {
  ConsoleState& c = Console();
  if (!c.created || c.finished) return;
  Screen& s = TheScreen();
  const WindowRect w = CurrentWindow();
  ScreenView v;
  v.chars = s.chars;
  v.attrs = s.attrs;
  v.cols = ScreenCols;
  v.rows = ScreenRows;
  v.cursorX = std::min(w.x1 + s.curX, w.x2);
  v.cursorY = w.y1 + s.curY;
  v.dirtyRows = s.dirtyRows;
  v.colours = c.colours.data();
  v.baseBackground = c.video.textAttr >> 4;
  const MagnifierBand& band = Magnifier();
  v.band.visible = band.on && band.visible;
  v.band.row = band.row - 1;
  v.band.scale = band.scale;
  v.band.text = band.shown;
  v.band.cursorAt = band.cursorAt;
  v.band.letter = c.colours[band.letterColour & 0x0F];
  v.band.background = c.colours[band.backgroundColour & 0x0F];
  v.band.cursor = c.colours[band.cursorColour & 0x0F];
  v.band.serial = band.serial;
  CheckViewSize(*c.backend);
  c.backend->Present(v);
  s.dirtyRows = 0;
  c.backend->Flush();
}

std::string ViewSizeNotice(int cols, int rows) {
  return "Terminal pequeno: " + std::to_string(cols) + " colunas por " + std::to_string(rows) +
         " linhas; o zentril precisa de " + std::to_string(ScreenCols) + " por " + std::to_string(ScreenRows) + ".";
}

void ConsoleSayNotices() {
  ViewWatch& w = Watch();
  if (w.toSay.empty() || w.saying || !Console().created || Console().finished) return;
  w.saying = true;
  const std::string text = std::move(w.toSay);
  w.toSay.clear();
  Speak(text);
  w.saying = false;
}

[[noreturn]] void DoneConsole() {
  FinishConsole();
  std::exit(Console().exitStatus);
}

void SetExitStatus(int status) { Console().exitStatus = status; }
int ExitStatus() { return Console().exitStatus; }

void WriteBuf(std::string_view bytes) {
  InitConsole();
  ConsoleState& c = Console();
  const bool transcript = c.backend->WantsTranscript() && c.transcriptPaused == 0;
  std::string text;
  if (ScreenWrite(bytes, transcript ? &text : nullptr)) c.backend->Bell();
  if (!text.empty()) c.backend->Transcript(text);
  ConsoleRefresh();
  ConsoleSayNotices();
}

void WriteChar(uint8_t c) {
  const char ch = static_cast<char>(c);
  WriteBuf(std::string_view(&ch, 1));
}

void TranscriptWrite(std::string_view text) {
  InitConsole();
  ConsoleState& c = Console();
  if (c.backend->WantsTranscript()) c.backend->Transcript(text);
  ConsoleRefresh();
}

TranscriptPause::TranscriptPause() { ++Console().transcriptPaused; }
TranscriptPause::~TranscriptPause() { --Console().transcriptPaused; }

void GotoXY(int x, int y) {
  InitConsole();
  const WindowRect w = CurrentWindow();
  Screen& s = TheScreen();
  s.curX = std::clamp(x - 1, 0, w.Width() - 1);
  s.curY = std::clamp(y - 1, 0, w.Height() - 1);
}

int WhereX() {
  InitConsole();
  return TheScreen().curX + 1;
}

int WhereY() {
  InitConsole();
  return TheScreen().curY + 1;
}

void ClrScr() {
  InitConsole();
  ScreenClear();
  ConsoleRefresh();
  ConsoleSayNotices();
}

void ClrEol() {
  InitConsole();
  ScreenClearEol();
  ConsoleRefresh();
}

uint8_t SettingsTextAttr() {
  InitConsole();
  return Console().video.textAttr;
}

void TextColor(int colour) {
  InitConsole();
  if (Console().video.coloursFixed) return;
  TextAttr = static_cast<uint8_t>((TextAttr & 0xF0) | (colour & 0x0F));
}

void TextBackground(int colour) {
  InitConsole();
  if (Console().video.coloursFixed) return;
  TextAttr = static_cast<uint8_t>((TextAttr & 0x0F) | ((colour * 16) & 0xFF));
}

void Window(int x1, int y1, int x2, int y2) {
  InitConsole();
  if (x1 < 1 || y1 < 1 || x2 > ScreenCols || y2 > ScreenRows || x1 > x2 || y1 > y2) return;
  WindMin = {x1 - 1, y1 - 1};
  WindMax = {x2 - 1, y2 - 1};
  TheScreen().curX = TheScreen().curY = 0;
}

uint8_t ScreenChar(int x, int y) {
  InitConsole();
  const int i = CellIndex(x, y);
  return i < 0 ? 0 : TheScreen().chars[i];
}

uint8_t ScreenAttr(int x, int y) {
  InitConsole();
  const int i = CellIndex(x, y);
  return i < 0 ? 0 : TheScreen().attrs[i];
}

std::string ScreenDumpText() { return ScreenText(); }

void SetConsoleTitle(std::string_view title) {
  InitConsole();
  const size_t b = title.find_first_not_of(" \t\r\n");
  title = b == std::string_view::npos ? std::string_view() : title.substr(b);
  const size_t e = title.find_last_not_of(" \t\r\n");
  title = title.substr(0, e == std::string_view::npos ? 0 : e + 1);
  std::string t(title);
  if (t.size() > kTitleMax) t = t.substr(0, kTitleMax) + "...";
  Console().title = t;
  Console().backend->SetTitle(t);
  ConsoleRefresh();
}

std::string ConsoleTitle() { return Console().title; }

void ShowConsoleWindow(bool visible) {
  InitConsole();
  Console().backend->ShowWindow(visible);
  ConsoleRefresh();
}

int BrailleMode() { return Console().braille.Mode(); }

bool LoadBackgroundPicture(const std::string& path) {
  InitConsole();
  auto picture = std::make_unique<Picture>();
  if (!LoadPicture(path, *picture)) return false;
  ConsoleState& c = Console();
  c.backend->SetPicture(nullptr, 0, 0);  // before the old picture goes
  c.picture = std::move(picture);
  c.pictureX = c.pictureY = 0;
  return true;
}

void ClearBackgroundPicture() {
  InitConsole();
  ConsoleState& c = Console();
  c.backend->SetPicture(nullptr, 0, 0);
  c.picture.reset();
  ConsoleRefresh();
}

void DrawBackgroundPicture(int x, int y) {
  InitConsole();
  ConsoleState& c = Console();
  if (!c.picture) return;
  c.pictureX = x;
  c.pictureY = y;
  c.backend->SetPicture(c.picture.get(), x, y);
  ConsoleRefresh();
}

bool HasBackgroundPicture(int* width, int* height) {
  const ConsoleState& c = Console();
  if (!c.picture) return false;
  if (width) *width = c.picture->width;
  if (height) *height = c.picture->height;
  return true;
}

void Sound(int hz) {
  InitConsole();
  StartTone(hz);
}

void NoSound() { StopTone(); }

}  // namespace zentril
