// The windows of the desktop as far as scripts see them: the title of the
// window in front. Other window requests (the EWMH window list, raising,
// iconifying) belong here beside it. Runs on the desktop worker's thread.
#pragma once

#include <optional>
#include <string>

#include "platform/x11_connection.h"

namespace zentril {

class X11Windows {
 public:
  // `connection` must outlive it.
  explicit X11Windows(X11Connection& connection) : x_(connection) {}

  // Title of the window in front, in Windows-1252: the window manager's
  // active window, else the window with the input focus, or its nearest
  // titled parent; nullopt when there is none.
  std::optional<std::string> ForegroundTitle();

 private:
  // _NET_WM_NAME (UTF-8), else WM_NAME (Latin-1 or UTF-8).
  std::optional<std::string> TitleOf(xcb_window_t window);

  X11Connection& x_;
};

}  // namespace zentril
