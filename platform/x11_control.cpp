// Connecting DesktopControl to a display, and the session's one.
#include <cstdlib>
#include <limits>
#include <xcb/xtest.h>

#include "platform/clock.h"
#include "platform/text.h"
#include "platform/x11_control_impl.h"

namespace zentril {
namespace {

// How long SessionControl waits before trying an absent display again.
constexpr int64_t kRetryMs = 5000;

std::string Text(const char* utf8) { return Utf8ToCp1252(utf8); }

}  // namespace

XcbControl::XcbControl(xcb_connection_t* conn, int screen) : conn_(conn), screen_(screen) {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
  for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
  root_ = it.data->root;
  ewmhReady_ = xcb_ewmh_init_atoms_replies(&ewmh_, xcb_ewmh_init_atoms(conn_, &ewmh_), nullptr) != 0;
  static const char kChangeState[] = "WM_CHANGE_STATE";
  if (xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
          conn_, xcb_intern_atom(conn_, 0, sizeof kChangeState - 1, kChangeState), nullptr)) {
    wmChangeState_ = r->atom;
    std::free(r);
  }
  LoadKeymap();
}

XcbControl::~XcbControl() {
  RestoreSpares();
  if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
  xcb_disconnect(conn_);
}

void XcbControl::Sync() {
  if (xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)) {
    std::free(r);
  }
}

std::unique_ptr<DesktopControl> DesktopControl::Connect(const std::string& display, std::string& why) {
  int screen = 0;
  xcb_connection_t* conn = xcb_connect(display.c_str(), &screen);
  if (xcb_connection_has_error(conn)) {
    xcb_disconnect(conn);
    why = Text("não consegui ligar ao servidor X em ") + display;
    return nullptr;
  }
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &xcb_test_id);
  if (!ext || !ext->present) {
    xcb_disconnect(conn);
    why = Text("o servidor X em ") + display + Text(" não tem a extensão XTEST");
    return nullptr;
  }
  return std::make_unique<XcbControl>(conn, screen);
}

DesktopControl* SessionControl(std::string* why) {
  static std::unique_ptr<DesktopControl> control;
  static std::string lastWhy;
  static std::string lastDisplay;
  static int64_t nextTry = std::numeric_limits<int64_t>::min();
  const char* env = std::getenv("DISPLAY");
  const std::string display = env ? env : "";
  if (control && control->Alive() && display == lastDisplay) return control.get();
  const int64_t now = MonotonicMs();
  // An absent display is tried again after a while, or at once when
  // $DISPLAY now names another one.
  if (now >= nextTry || display != lastDisplay) {
    control.reset();
    lastDisplay = display;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (display.empty()) {
      lastWhy = (wayland && *wayland) ? Text("sessão Wayland sem XWayland (DISPLAY vazia)")
                                      : Text("nenhuma área de trabalho gráfica (DISPLAY vazia)");
    } else {
      control = DesktopControl::Connect(display, lastWhy);
    }
    if (!control) nextTry = now + kRetryMs;
  }
  if (!control && why) *why = lastWhy;
  return control.get();
}

}  // namespace zentril
