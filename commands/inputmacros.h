// Keyboard and mouse macros and program starting for the desktop commands:
// the scripts' virtual-key codes and Windows-1252 characters turned into
// keys of the X11 desktop, with the pacing scripts were written for, and
// programs started from a command text without a shell. Every key and
// click goes to DesktopControl; a false result means no desktop took it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zentril {

class DesktopControl;

// Modifier bits above the virtual key (vk | bits << 8).
constexpr int kVkShift = 0x100;
constexpr int kVkCtrl = 0x200;
constexpr int kVkAlt = 0x400;

// The keysym of a virtual-key code; 0 for a code with none.
uint32_t VirtualKeyToKeysym(int vk);

// ACIONA's key text (already in upper case, longer than one character):
// the prefixes CTRL+, SHIFT+, ALT+ (each once, in that order), then a key
// name, one character, or "#" and a decimal code. False when the rest
// names no key.
bool ParseKeyName(std::string_view text, int& vk, bool& ctrl, bool& shift, bool& alt);

bool KeyTap(DesktopControl& d, int vkWithModifiers, int count, bool release);
bool KeyCombo(DesktopControl& d, int vk, bool ctrl, bool shift, int delayMs, bool alt);
// One character at once, without the modifiers its level needs.
bool KeyType(DesktopControl& d, unsigned char c);
bool KeyTypeChar(DesktopControl& d, unsigned char c, int delayMs);
bool KeyTypeText(DesktopControl& d, std::string_view text, int delayMs);

// The argument vector that starts `program` with `parameters` (both
// Windows-1252, as the script gave them): a quoted program text keeps its
// quoted part and hands what follows to the parameters; the parameters are
// split into words without a shell; a URL, a document (a file that is not
// a program) or a folder goes to xdg-open. Empty for an empty program.
std::vector<std::string> ProgramArguments(std::string_view program, std::string_view parameters);
// Starts it without waiting; false when it could not be started.
bool RunProgram(std::string_view program, std::string_view folder, std::string_view parameters);
// Waits until the program started last has given the focus back to
// `console` (a window; 0 when the console's window is not known), then the
// pause of TEMPOESPERAPROGVOLTAR. Without a desktop only the pause.
void WaitProgramReturn(DesktopControl* d, uint32_t console);
// The window the console is shown in: $WINDOWID (set by terminal
// emulators) when it lies in the active window, else the active window.
uint32_t ConsoleWindow(DesktopControl& d);

}  // namespace zentril
