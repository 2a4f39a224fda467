// The talking console: an 80 x 25 grid of character cells (Windows-1252
// bytes) with an attribute byte each, a text window inside it, a cursor and
// a queue of key bytes. Everything the interpreter shows goes into the cell
// model; a back end (terminal, plain) mirrors it to the user. Screen review
// and every reader of the screen read the cell model, never the back end.
//
// Keys arrive from the back end as key events (down and up); a key going
// down is queued as its byte, or as 0 and its code for an extended key,
// with the codes and `key::` names of platform/keycodes.h.
//
// Public coordinates are 1-based and relative to the text window.
//
// Layer: console/ sits on speech/ (it echoes and speaks) and platform/ (back
// ends, event loop, clock); engine/, commands/ and app/ use it. It installs
// itself as platform/keystatus.h's key source, which is how speech below it
// hears a key without reaching up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/keycodes.h"
#include "platform/keyevent.h"
#include "platform/keystatus.h"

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
// The attribute the settings give (CORFUNDO * 16 + CORLETRA): what the
// program goes back to after colouring a message of its own.
uint8_t SettingsTextAttr();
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

// KeyPressed, KeyQueued, PumpMessages, Delay and DiscardTypeAhead come
// from platform/keystatus.h, where the console installs itself as the key
// source of the layers below it (on first use, or by UseConsoleKeys).
void UseConsoleKeys();

// Waits for a key (the caret shows meanwhile). When the input has ended and
// no key is queued the console closes as a closed window would: the
// program ends through DoneConsole with ExitStatus(), or 2 when that is 0.
uint8_t ReadKey();
// Waits as ReadKey does but leaves the key queued, for a caller that hands
// some keys on to another reader (PeekKeys tells which).
void WaitForKey();
std::pair<uint8_t, uint8_t> PeekKeys();
// Takes a plain key (Esc, say) off the queue, or from the input still
// waiting for room in it, wherever it stands, keeping the keys typed
// before and after it in order; false when there is none.
bool TakeQueuedKey(uint8_t key);
void PushKey(uint8_t key);
// Queues an extended key (0, code) whole, with the modifiers held
// (KeyModifier bits: 1 Shift, 2 Alt, 4 Ctrl); dropped when more than 62
// bytes are queued.
void PushExtendedKey(uint8_t code, uint8_t modifiers = 0);
// Modifier keys held with the key ReadKey returned last (1 Shift, 2 Alt,
// 4 Ctrl), as far as the terminal reports them.
uint8_t LastKeyModifiers();
// True once the input has ended and every key read from it was taken.
bool InputEnded();

// Called instead of closing the console when a read waits at the end of
// the input (fuzzing and test harnesses throw from it); nullptr restores
// the normal close.
void SetInputEndHandler(void (*handler)());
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

// The picture behind the console text (a JPEG or BMP file, decoded in
// memory). Loading replaces the picture (at 0, 0, not drawn until
// DrawBackgroundPicture); false when the file is missing or no whole
// picture, and the old picture stays. A terminal keeps the picture without
// showing it, so that scripts go on as in a window.
bool LoadBackgroundPicture(const std::string& path);
void ClearBackgroundPicture();
// Shows the loaded picture with its top-left corner at pixel (x, y).
void DrawBackgroundPicture(int x, int y);
// Whether a picture is loaded, and its size.
bool HasBackgroundPicture(int* width = nullptr, int* height = nullptr);

// Sees the keyboard's key events, downs and ups, in the order they came:
// after the console's own keys (Ctrl+Alt+F11/F12) and before the key queue
// (the Braille keyboard builds its chords from them). A down the hook
// takes (returns true for) is not queued; ups never reach the queue. Mouse
// clicks and focus changes are not shown. Keys dropped as type-ahead are
// shown all the same, so a key seen going down is also seen going up. An
// empty hook removes it; the hook outlives a restart of the console.
using KeyEventHook = std::function<bool(const KeyEvent&)>;
void SetKeyEventHook(KeyEventHook hook);

// Ctrl+F12 pressed since the last call: the pair 0, key::CtrlF12 is taken
// off the key queue. Cheap enough to call between every two script lines; it looks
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

// Clipboard (the X11 CLIPBOARD selection, or one private to the process).
// Texts end at their first zero byte.
void CopyToClipboard(std::string_view text);
bool CopyBytesToClipboard(std::string_view bytes);
std::string PasteFromClipboard();

}  // namespace zentril
