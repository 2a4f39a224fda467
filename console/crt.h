// The talking console: an 80 x 25 grid of character cells (Windows-1252
// bytes) with an attribute byte each, a text window inside it, a cursor and
// a queue of key bytes. Everything the interpreter shows goes into the cell
// model; a back end (terminal, plain) mirrors it to the user. Screen review
// and every reader of the screen read the cell model, never the back end.
//
// Public coordinates are 1-based and relative to the text window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace zentril {

constexpr int ScreenCols = 80;
constexpr int ScreenRows = 25;

struct CellPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// Shared console state (Part of the classic text-console interface).
extern uint8_t TextAttr;
extern const CellPoint ScreenSize;
extern CellPoint WindMin;
extern CellPoint WindMax;

// Key codes of the extended keys (sent as 0 followed by the code).
namespace key {
constexpr uint8_t F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F6 = 64, F7 = 65, F8 = 66, F9 = 67,
                  F10 = 68, F11 = 69, F12 = 70, Home = 71, Up = 72, PageUp = 73, Left = 75,
                  Right = 77, End = 79, Down = 80, PageDown = 81, Insert = 82, Delete = 83;
constexpr uint8_t CtrlF1 = 94, CtrlF4 = 97, CtrlF5 = 98, CtrlF8 = 101, CtrlF9 = 102, CtrlF11 = 104,
                  CtrlF12 = 105, CtrlEnd = 117, CtrlPageDown = 118, CtrlHome = 119,
                  CtrlUp = 113, CtrlDown = 114, CtrlLeft = 115, CtrlRight = 116,
                  CtrlPageUp = 132, ShiftInsert = 254, CtrlInsert = 255;
constexpr uint8_t Enter = 13, Esc = 27, Tab = 9, Backspace = 8;
}  // namespace key

// Creates the console on first use: reads the [VIDEO] settings and picks
// the back end (ZENTRIL_CONSOLE=plain|terminal; by default terminal when
// stdin and stdout are both terminals, else plain).
void InitConsole();
// Ends the program: restores the terminal, writes the screen dump when one
// was asked for, and exits with the status set by SetExitStatus.
[[noreturn]] void DoneConsole();
// The status the process ends with when the console closes.
void SetExitStatus(int status);
int ExitStatus();

void WriteBuf(std::string_view bytes);
void WriteChar(uint8_t c);
void GotoXY(int x, int y);
int WhereX();
int WhereY();
void ClrScr();
void ClrEol();
void TextColor(int colour);
void TextBackground(int colour);
// A rectangle outside the screen or with x1 > x2 or y1 > y2 is ignored.
void Window(int x1, int y1, int x2, int y2);
// 0 for a cell outside the text window.
uint8_t ScreenChar(int x, int y);
uint8_t ScreenAttr(int x, int y);
// The 25 rows of the cell model in UTF-8, trailing blanks trimmed, each
// ending with "\n" (what ZENTRIL_SCREEN_DUMP receives at exit).
std::string ScreenDumpText();

// Pumps input, then tells whether a key is queued.
bool KeyPressed();
// Whether a key is queued, without looking at the input.
bool KeyQueued();
// Waits for a key (the caret shows meanwhile). When the input has ended and
// no key is queued the console closes as a closed window would: the
// program ends through DoneConsole with ExitStatus(), or 2 when that is 0.
uint8_t ReadKey();
std::pair<uint8_t, uint8_t> PeekKeys();
void PushKey(uint8_t key);
// Queues an extended key (0, code) whole, with the modifiers held
// (KeyModifier bits: 1 Shift, 2 Alt, 4 Ctrl); dropped when more than 62
// bytes are queued.
void PushExtendedKey(uint8_t code, uint8_t modifiers = 0);
// Modifier keys held with the key ReadKey returned last (1 Shift, 2 Alt,
// 4 Ctrl), as far as the terminal reports them.
uint8_t LastKeyModifiers();
// Drops the keys typed ahead (Beep, FlushKeys): the queue, and at a
// terminal whatever was typed and not yet read. Scripted input (the plain
// console) keeps what it has not handed to the queue yet.
void DiscardTypeAhead();
// True once the input has ended and every key read from it was taken.
bool InputEnded();

// Called instead of closing the console when a read waits at the end of
// the input (fuzzing and test harnesses throw from it); nullptr restores
// the normal close.
void SetInputEndHandler(void (*handler)());
// Never blocks.
void PumpMessages();
// Sleeps the whole time (0 to 65535 ms), then pumps input.
void Delay(int milliseconds);
// Starts a looping tone (a one-second square wave, see console/tone.h);
// NoSound stops it.
void Sound(int hz);
void NoSound();
void SetConsoleTitle(std::string_view title);
std::string ConsoleTitle();
// Hides (iconifies) the console's window, or restores it and brings it to
// the top. The cells stay as they are.
void ShowConsoleWindow(bool visible);
// The Braille keyboard mode (0 off, 1, 2); Ctrl+Alt+F12 sets 0, Ctrl+Alt+F11
// the current mode + 1.
int BrailleMode();

// Ctrl+F12 pressed since the last call: the pair 0, 105 is taken off the
// key queue. Cheap enough to call between every two script lines; it looks
// at the input only every few milliseconds.
bool TakeInterruptKey();

// A line from the standard input bound to the console: read with echo (at
// most 126 characters, characters below 32 dropped, Backspace erases, ends
// with Enter; the line and a line end are echoed).
std::string ReadConsoleLine();

// The plain console copies every written character to stdout. The line
// editor redraws its field on every key; while a TranscriptPause is alive
// writes are not copied, and TranscriptWrite copies a text without
// touching the cells (the editor gives the final text once).
class TranscriptPause {
 public:
  TranscriptPause();
  ~TranscriptPause();
  TranscriptPause(const TranscriptPause&) = delete;
  TranscriptPause& operator=(const TranscriptPause&) = delete;
};
void TranscriptWrite(std::string_view text);

struct DateParts {
  int year, month, day, dayOfWeek;  // dayOfWeek 0 = Sunday
};
struct TimeParts {
  int hour, minute, second, hundredths;
};
DateParts GetDate();
TimeParts GetTime();

// Clipboard (the X11 CLIPBOARD selection, or one private to the process).
// Texts end at their first zero byte.
void CopyToClipboard(std::string_view text);
bool CopyBytesToClipboard(std::string_view bytes);
std::string PasteFromClipboard();

}  // namespace zentril
