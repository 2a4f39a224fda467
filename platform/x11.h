// The X11 desktop as far as the console needs it: the CLIPBOARD selection,
// shared with every other program of the session, and the title of the
// window in front. Texts cross this boundary in Windows-1252, as everywhere
// inside the interpreter; other programs see UTF-8 (or Latin-1 for the old
// STRING target) with Linux line ends.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zentril {

enum class ClipboardResult { Done, Failed };

class X11Desktop {
 public:
  // A connection to `display` (an X display name such as ":0"), served by a
  // thread of its own so that other programs can fetch what was copied here
  // while the script runs. Null when the display cannot be reached.
  static std::unique_ptr<X11Desktop> Connect(const std::string& display);
  virtual ~X11Desktop() = default;

  // Takes the CLIPBOARD selection with this text and serves it until another
  // program takes the selection. Failed when the selection was not taken.
  virtual ClipboardResult SetClipboardText(std::string_view cp1252) = 0;
  // What the CLIPBOARD selection holds: empty when no program owns it, the
  // owner offers no text or does not answer in time.
  virtual std::string ClipboardText() = 0;
  // Title of the window in front (the window manager's active window, else
  // the window with the input focus, or its nearest titled parent); nullopt
  // when there is none.
  virtual std::optional<std::string> ForegroundWindowTitle() = 0;
  // Gives the text copied here to the session's clipboard manager, if one
  // runs, so that it outlives the program. Waits at most about a second.
  virtual void HandOverClipboard() = 0;
  // False once the display went away; every call then fails at once.
  virtual bool Alive() const = 0;
};

// The desktop of $DISPLAY, connected on first use and again after the
// connection was lost; null when $DISPLAY is unset or empty, or the display
// cannot be reached (tried again after five seconds).
X11Desktop* SessionDesktop();

}  // namespace zentril
