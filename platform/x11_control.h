// Driving other programs on the X11 desktop: synthetic keys and pointer
// (the XTEST extension) and the window manager's window list (EWMH). The
// interface speaks in keysyms and screen pixels; which keycode carries a
// keysym, and the spare keycode borrowed for one the layout lacks, stay
// inside. Titles are Windows-1252, as every text inside the interpreter.
//
// One connection of its own, used from the interpreter's thread only: every
// call is a short request and reply, and nothing needs serving between
// them (the clipboard, which must answer other programs, lives in x11.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zentril {

// Modifier bits, as scripts combine them.
enum SyntheticModifier : unsigned { kSynthShift = 1, kSynthCtrl = 2, kSynthAlt = 4 };

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

struct DesktopWindow {
  uint32_t id = 0;
  std::string title;  // Windows-1252, never empty
};

enum class WindowAction { Close, Normal, Maximize, Minimize };

class DesktopControl {
 public:
  // A connection to `display`; null, with the reason in Portuguese in
  // `why`, when the display cannot be reached or lacks XTEST.
  static std::unique_ptr<DesktopControl> Connect(const std::string& display, std::string& why);
  virtual ~DesktopControl() = default;

  // False once the display went away.
  virtual bool Alive() const = 0;

  // Presses and releases the key that carries `keysym` (at any level),
  // with the modifiers of `mods` held around it. False when no key
  // carries it.
  virtual bool PressKey(uint32_t keysym, unsigned mods) = 0;
  // Types the character `keysym` stands for: Shift is held when the
  // layout puts it on the second level, and a keysym no key carries is
  // put on a spare keycode for the rest of the session. `withModifiers`
  // false presses the key alone (no Shift even where the level needs it).
  virtual bool TypeKeysym(uint32_t keysym, bool withModifiers = true) = 0;
  // Waits until the server has taken every request sent so far.
  virtual void Sync() = 0;

  virtual bool MovePointer(ScreenPoint p) = 0;
  // Moves there, then presses and releases `button` (1 left, 3 right)
  // `times` times.
  virtual bool Click(ScreenPoint p, int button, int times) = 0;
  virtual std::optional<ScreenPoint> PointerPosition() = 0;

  // The managed windows with a title, the topmost first.
  virtual std::vector<DesktopWindow> Windows() = 0;
  // Asks the window manager to act on a window; false when the request
  // could not be sent.
  virtual bool Act(uint32_t window, WindowAction action) = 0;
  // The window manager's active window, else the focus window; 0 none.
  virtual uint32_t ActiveWindow() = 0;
  // A window's title (_NET_WM_NAME, else WM_NAME), or that of the nearest
  // titled window it lies in; empty when none has one.
  virtual std::string TitleOf(uint32_t window) = 0;
  // True when `window` is `active` or lies inside it (a terminal's text
  // widget inside its top-level window).
  virtual bool IsWithin(uint32_t window, uint32_t active) = 0;
  // Where window coordinates start on the screen: the active window's
  // frame corner, moved right by the frame's left border and down by 4
  // pixels; (0, 0) when no window is active.
  virtual ScreenPoint ActiveWindowOrigin() = 0;
};

// The desktop of $DISPLAY, connected on first use and again after it was
// lost; null when there is none, with the reason in `why` (Portuguese,
// Windows-1252): $DISPLAY unset (a Wayland session without XWayland
// named as such), the server unreachable, or XTEST missing.
DesktopControl* SessionControl(std::string* why = nullptr);

}  // namespace zentril
