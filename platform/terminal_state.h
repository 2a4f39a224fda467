// Raw mode of the controlling terminal and giving it back on every way out:
// normal exit, DoneConsole, SIGINT/SIGTERM/SIGHUP (restore, then exit with
// 128 + the signal number) and crash signals (restore with async-signal-safe
// writes, then die of the signal with its default action). Stopping with
// SIGTSTP gives the terminal back too, and continuing takes it again. A run
// killed outright (kill -9) cannot: the settings it took the terminal from
// are kept in a record of the user's own, and the next start on the same
// terminal puts them back first.
#pragma once

#include <string_view>

namespace zentril {

// Saves the terminal settings of inFd, switches to raw mode (no echo, no
// line editing, ISIG and IXON off so Ctrl+C, Ctrl+S and Ctrl+\ arrive as
// keys) and writes `enter` to outFd; `leave` is written when the terminal
// is given back. False when inFd is not a terminal (nothing is changed).
bool TerminalEnter(int inFd, int outFd, std::string_view enter, std::string_view leave);
// Gives the terminal back; does nothing when it was not taken. Safe to call
// more than once.
void TerminalRestore();

// Readable when the terminal was resized or the program continued after a
// stop; TakeTerminalNotices empties it and tells which.
enum TerminalNotice : unsigned { kNoticeResized = 1, kNoticeContinued = 2 };
int TerminalNoticeFd();
unsigned TakeTerminalNotices();

}  // namespace zentril
