// State shared by the console's own files (never included from outside
// console/ except by its tests).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "console/braille.h"
#include "console/crt.h"
#include "console/keyqueue.h"
#include "console/videosettings.h"
#include "platform/console_backend.h"
#include "platform/keyinput.h"
#include "platform/picture.h"

namespace zentril {

struct ConsoleState {
  bool created = false;
  bool finished = false;
  std::unique_ptr<ConsoleBackend> backend;
  std::unique_ptr<KeyEventSource> input;
  VideoSettings video;
  std::array<uint32_t, 16> colours{};  // RGB per colour index, through TABCORES
  KeyQueue queue;
  uint8_t lastKeyMods = 0;
  BrailleKeyboard braille;
  int brailleToneTimer = -1;
  // The picture behind the text and where its top-left corner is (pixels).
  std::unique_ptr<Picture> picture;
  int pictureX = 0;
  int pictureY = 0;  // the mode switch's tones still to play
  KeyEventHook keyHook;
  int exitStatus = 0;
  int transcriptPaused = 0;
  std::string title;
  // A click right after the console got the focus only activated it.
  int64_t focusGainedMs = -1;
};

ConsoleState& Console();

// Sends what changed in the cells to the back end and flushes it.
void ConsoleRefresh();
// Speaks what the console has to tell of itself (a terminal too small for
// the screen). Called only where the program, not the speech below it,
// is in charge: after writes and while waiting for a key.
void ConsoleSayNotices();
// The notice for a view of cols x rows, smaller than the screen.
std::string ViewSizeNotice(int cols, int rows);
// Moves delivered key events into the key queue (downs) and past the key
// event hook (downs and ups). `programAsked`: the program looks
// for a key now (scripted input moves one key only then).
void ConsoleTransferInput(bool programAsked);
// Sets the Braille keyboard's mode and plays its tones (off: 100 Hz; on:
// 800 Hz then 1600 Hz for mode 1 or 400 Hz for mode 2, 200 ms each). The
// tones run on timers, so a key handler never waits for them.
void SetBrailleMode(int mode);

// The console's side of platform/keystatus.h. DiscardTypeAhead drops the
// queue, and at a terminal whatever was typed and not yet read; scripted
// input (the plain console) keeps what it has not handed to the queue yet.
bool ConsoleKeyQueued();
bool ConsoleKeyPressed();
void ConsolePumpMessages();
void ConsoleDelay(int milliseconds);
void ConsoleDiscardTypeAhead();

// For tests: installs a back end (the console counts as created) with the
// settings of the current settings file, blank cells and an empty queue.
void UseConsoleBackend(std::unique_ptr<ConsoleBackend> backend);

}  // namespace zentril
