// The window manager's side of the desktop, as EWMH gives it: the client
// list in stacking order, the active window, frame extents, and requests
// to close, activate, maximise and (ICCCM) iconify a window.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/text.h"
#include "platform/x11_control_impl.h"
#include "platform/x11_text.h"

namespace zentril {
namespace {

// ICCCM WM_CHANGE_STATE's IconicState.
constexpr uint32_t kIconicState = 3;
// How far up the tree a window is followed towards its top-level one.
constexpr int kMaxDepth = 32;

}  // namespace

std::string XcbControl::OwnTitle(xcb_window_t window) {
  if (ewmhReady_) {
    xcb_ewmh_get_utf8_strings_reply_t name;
    if (xcb_ewmh_get_wm_name_reply(&ewmh_, xcb_ewmh_get_wm_name(&ewmh_, window), &name, nullptr)) {
      std::string title = Utf8ToCp1252(std::string_view(name.strings, name.strings_len));
      xcb_ewmh_get_utf8_strings_reply_wipe(&name);
      if (!title.empty()) return title;
    }
  }
  xcb_get_property_reply_t* old = xcb_get_property_reply(
      conn_, xcb_get_property(conn_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
  if (!old) return {};
  std::string title;
  if (old->format == 8) {
    const std::string_view bytes(static_cast<const char*>(xcb_get_property_value(old)),
                                 static_cast<size_t>(xcb_get_property_value_length(old)));
    title = (ewmhReady_ && old->type == ewmh_.UTF8_STRING) ? Utf8ToCp1252(bytes) : Latin1ToCp1252(bytes);
  }
  std::free(old);
  return title;
}

std::vector<DesktopWindow> XcbControl::Windows() {
  std::vector<DesktopWindow> out;
  if (!ewmhReady_) return out;
  xcb_ewmh_get_windows_reply_t list;
  bool stacking = true;
  if (!xcb_ewmh_get_client_list_stacking_reply(&ewmh_, xcb_ewmh_get_client_list_stacking(&ewmh_, screen_), &list,
                                               nullptr)) {
    stacking = false;
    if (!xcb_ewmh_get_client_list_reply(&ewmh_, xcb_ewmh_get_client_list(&ewmh_, screen_), &list, nullptr))
      return out;
  }
  const std::vector<xcb_window_t> ids(list.windows, list.windows + list.windows_len);
  xcb_ewmh_get_windows_reply_wipe(&list);
  // The stacking list runs bottom to top; scripts look from the top down.
  auto add = [&](xcb_window_t w) {
    std::string title = OwnTitle(w);
    if (!title.empty()) out.push_back({w, std::move(title)});
  };
  if (stacking) {
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) add(*it);
  } else {
    for (xcb_window_t w : ids) add(w);
  }
  return out;
}

bool XcbControl::Act(uint32_t window, WindowAction action) {
  if (!ewmhReady_) return false;
  const auto source = XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER;
  switch (action) {
    case WindowAction::Close:
      xcb_ewmh_request_close_window(&ewmh_, screen_, window, XCB_CURRENT_TIME, source);
      break;
    case WindowAction::Normal:
      xcb_ewmh_request_change_wm_state(&ewmh_, screen_, window, XCB_EWMH_WM_STATE_REMOVE,
                                       ewmh_._NET_WM_STATE_MAXIMIZED_VERT, ewmh_._NET_WM_STATE_MAXIMIZED_HORZ, source);
      xcb_ewmh_request_change_wm_state(&ewmh_, screen_, window, XCB_EWMH_WM_STATE_REMOVE, ewmh_._NET_WM_STATE_HIDDEN,
                                       XCB_ATOM_NONE, source);
      xcb_map_window(conn_, window);
      xcb_ewmh_request_change_active_window(&ewmh_, screen_, window, source, XCB_CURRENT_TIME, XCB_WINDOW_NONE);
      break;
    case WindowAction::Maximize:
      xcb_map_window(conn_, window);
      xcb_ewmh_request_change_wm_state(&ewmh_, screen_, window, XCB_EWMH_WM_STATE_ADD,
                                       ewmh_._NET_WM_STATE_MAXIMIZED_VERT, ewmh_._NET_WM_STATE_MAXIMIZED_HORZ, source);
      xcb_ewmh_request_change_active_window(&ewmh_, screen_, window, source, XCB_CURRENT_TIME, XCB_WINDOW_NONE);
      break;
    case WindowAction::Minimize: {
      xcb_client_message_event_t ev{};
      ev.response_type = XCB_CLIENT_MESSAGE;
      ev.format = 32;
      ev.window = window;
      ev.type = wmChangeState_;
      ev.data.data32[0] = kIconicState;
      xcb_send_event(conn_, 0, root_,
                     XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                     reinterpret_cast<const char*>(&ev));
      break;
    }
  }
  xcb_flush(conn_);
  return Alive();
}

uint32_t XcbControl::ActiveWindow() {
  xcb_window_t active = XCB_WINDOW_NONE;
  if (ewmhReady_ &&
      xcb_ewmh_get_active_window_reply(&ewmh_, xcb_ewmh_get_active_window(&ewmh_, screen_), &active, nullptr) &&
      active != XCB_WINDOW_NONE) {
    return active;
  }
  // No window manager says which window is active: the focus decides.
  xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr);
  if (!focus) return 0;
  active = focus->focus;
  std::free(focus);
  if (active == root_ || active == XCB_INPUT_FOCUS_POINTER_ROOT) return 0;
  return active;
}

std::string XcbControl::TitleOf(uint32_t window) {
  // Focus may sit on an untitled child of the titled window.
  xcb_window_t w = window;
  for (int depth = 0; depth < kMaxDepth && w != XCB_WINDOW_NONE && w != root_; ++depth) {
    std::string title = OwnTitle(w);
    if (!title.empty()) return title;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, w), nullptr);
    if (!tree) break;
    w = tree->parent;
    std::free(tree);
  }
  return {};
}

bool XcbControl::IsWithin(uint32_t window, uint32_t active) {
  if (window == 0 || active == 0) return false;
  xcb_window_t w = window;
  for (int depth = 0; depth < kMaxDepth && w != XCB_WINDOW_NONE && w != root_; ++depth) {
    if (w == active) return true;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, w), nullptr);
    if (!tree) return false;
    w = tree->parent;
    std::free(tree);
  }
  return false;
}

ScreenPoint XcbControl::ActiveWindowOrigin() {
  const xcb_window_t active = ActiveWindow();
  if (active == 0) return {};
  xcb_translate_coordinates_reply_t* at =
      xcb_translate_coordinates_reply(conn_, xcb_translate_coordinates(conn_, active, root_, 0, 0), nullptr);
  if (!at) return {};
  ScreenPoint client{at->dst_x, at->dst_y};
  std::free(at);
  xcb_ewmh_get_extents_reply_t frame{};
  if (ewmhReady_ &&
      !xcb_ewmh_get_frame_extents_reply(&ewmh_, xcb_ewmh_get_frame_extents(&ewmh_, active), &frame, nullptr)) {
    frame = {};
  }
  // The frame's corner is the client's less the borders; window points
  // start one left border in and 4 pixels down from it.
  const int frameLeft = client.x - static_cast<int>(frame.left);
  const int frameTop = client.y - static_cast<int>(frame.top);
  return {frameLeft + static_cast<int>(frame.left), frameTop + 4};
}

}  // namespace zentril
