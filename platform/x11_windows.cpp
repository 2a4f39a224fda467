// Titles are read as the window manager sets them: _NET_WM_NAME first, the
// old WM_NAME after; a focused child without a title leads up the tree.
#include "platform/x11_windows.h"

#include <cstring>
#include <string_view>

#include "platform/text.h"
#include "platform/x11_text.h"

namespace zentril {

std::optional<std::string> X11Windows::TitleOf(xcb_window_t window) {
  xcb_connection_t* conn = x_.Conn();
  const X11Atoms& a = x_.Atoms();
  XcbPtr<xcb_get_property_reply_t> net(
      xcb_get_property_reply(conn, xcb_get_property(conn, 0, window, a.netWmName, a.utf8, 0, 1024), nullptr));
  if (net && net->type == a.utf8 && net->format == 8) {
    return Utf8ToCp1252(std::string_view(static_cast<const char*>(xcb_get_property_value(net.get())),
                                         static_cast<size_t>(xcb_get_property_value_length(net.get()))));
  }
  XcbPtr<xcb_get_property_reply_t> old(xcb_get_property_reply(
      conn, xcb_get_property(conn, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
  if (!old || old->type == XCB_ATOM_NONE || old->format != 8) return std::nullopt;
  const std::string_view bytes(static_cast<const char*>(xcb_get_property_value(old.get())),
                               static_cast<size_t>(xcb_get_property_value_length(old.get())));
  return old->type == a.utf8 ? Utf8ToCp1252(bytes) : Latin1ToCp1252(bytes);
}

std::optional<std::string> X11Windows::ForegroundTitle() {
  xcb_connection_t* conn = x_.Conn();
  const xcb_window_t root = x_.Root();
  xcb_window_t window = XCB_WINDOW_NONE;
  XcbPtr<xcb_get_property_reply_t> active(xcb_get_property_reply(
      conn, xcb_get_property(conn, 0, root, x_.Atoms().activeWindow, XCB_ATOM_WINDOW, 0, 1), nullptr));
  if (active && active->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(active.get()) >= 4) {
    std::memcpy(&window, xcb_get_property_value(active.get()), sizeof window);
  }
  if (window == XCB_WINDOW_NONE) {
    // No window manager says which window is active: the focus decides.
    XcbPtr<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    if (focus) window = focus->focus;
  }
  // Focus may sit on a child of the titled top-level window.
  for (int depth = 0;
       depth < 32 && window != XCB_WINDOW_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && window != root; ++depth) {
    if (std::optional<std::string> title = TitleOf(window)) return title;
    XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr));
    if (!tree) break;
    window = tree->parent;
  }
  return std::nullopt;
}

}  // namespace zentril
