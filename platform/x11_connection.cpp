// Events reach the listeners two ways: the pump hands them over between
// jobs, and a job waiting for one answer (WaitEvent) hands over every other
// event meanwhile, so that serving the clipboard never stops while one of
// our own requests waits on another program.
#include "platform/x11_connection.h"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <thread>

namespace zentril {
namespace {

int MillisecondsUntil(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

}  // namespace

std::unique_ptr<X11Connection> X11Connection::Open(const std::string& display) {
  if (display.empty()) return nullptr;
  // A connection opened just as another client of the server closes can be
  // refused after a good handshake (seen with Xvfb); a short pause and a
  // second try get through. Real time: the server's pace, not the program's.
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    int screenNumber = 0;
    xcb_connection_t* conn = xcb_connect(display.c_str(), &screenNumber);
    if (xcb_connection_has_error(conn)) {
      xcb_disconnect(conn);
      continue;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
      xcb_disconnect(conn);
      return nullptr;
    }
    return std::make_unique<X11Connection>(conn, *it.data);
  }
  return nullptr;
}

X11Connection::X11Connection(xcb_connection_t* conn, const xcb_screen_t& screen) : conn_(conn), root_(screen.root) {
  window_ = xcb_generate_id(conn_);
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  static constexpr std::string_view kName = "zentril";
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, kName.size(),
                      kName.data());
  InternAtoms();
  // Pieces below the core request limit need no BIG-REQUESTS on either side.
  const size_t maxRequest = static_cast<size_t>(xcb_get_setup(conn_)->maximum_request_length) * 4;
  chunk_ = std::min<size_t>(256u << 10, maxRequest > 1024 ? maxRequest - 512 : 4096);
  xcb_flush(conn_);
}

X11Connection::~X11Connection() { xcb_disconnect(conn_); }

void X11Connection::InternAtoms() {
  // Each atom's name beside its member; all requests go out before the
  // first reply is awaited.
  static constexpr struct {
    const char* name;
    xcb_atom_t X11Atoms::*member;
  } kAtoms[] = {
      {"CLIPBOARD", &X11Atoms::clipboard},
      {"UTF8_STRING", &X11Atoms::utf8},
      {"TEXT", &X11Atoms::text},
      {"TARGETS", &X11Atoms::targets},
      {"TIMESTAMP", &X11Atoms::timestamp},
      {"INCR", &X11Atoms::incr},
      {"CLIPBOARD_MANAGER", &X11Atoms::manager},
      {"SAVE_TARGETS", &X11Atoms::saveTargets},
      {"_NET_ACTIVE_WINDOW", &X11Atoms::activeWindow},
      {"_NET_WM_NAME", &X11Atoms::netWmName},
      {"ZENTRIL_PASTE", &X11Atoms::paste},
      {"ZENTRIL_TIME", &X11Atoms::serverTime},
      {"ZENTRIL_SAVE", &X11Atoms::save},
  };
  xcb_intern_atom_cookie_t cookies[std::size(kAtoms)];
  for (size_t i = 0; i < std::size(kAtoms); ++i) {
    cookies[i] = xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(kAtoms[i].name)), kAtoms[i].name);
  }
  for (size_t i = 0; i < std::size(kAtoms); ++i) {
    XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(conn_, cookies[i], nullptr));
    atoms_.*kAtoms[i].member = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }
}

void X11Connection::Dispatch(const xcb_generic_event_t& ev) {
  for (X11Listener* listener : listeners_) listener->OnEvent(ev);
}

bool X11Connection::Service() {
  while (XcbPtr<xcb_generic_event_t> ev{xcb_poll_for_event(conn_)}) Dispatch(*ev);
  return !Lost();
}

WorkerWait X11Connection::BeforeWait() {
  xcb_flush(conn_);
  int timeout = -1;
  for (const X11Listener* listener : listeners_) {
    const int t = listener->IdleTimeoutMs();
    if (t >= 0 && (timeout < 0 || t < timeout)) timeout = t;
  }
  return {xcb_get_file_descriptor(conn_), timeout};
}

void X11Connection::AfterWait() {
  for (X11Listener* listener : listeners_) listener->OnIdle();
}

XcbPtr<xcb_generic_event_t> X11Connection::WaitEvent(const std::function<bool(const xcb_generic_event_t&)>& match,
                                                     SteadyClock::time_point deadline) {
  xcb_flush(conn_);
  const int xfd = xcb_get_file_descriptor(conn_);
  for (;;) {
    while (XcbPtr<xcb_generic_event_t> ev{xcb_poll_for_event(conn_)}) {
      if (match(*ev)) return ev;
      Dispatch(*ev);
    }
    if (Lost()) return nullptr;
    const int left = MillisecondsUntil(deadline);
    if (left <= 0) return nullptr;
    pollfd fd{xfd, POLLIN, 0};
    poll(&fd, 1, left);
  }
}

std::optional<xcb_atom_t> X11Connection::WaitSelectionNotify(xcb_atom_t selection, SteadyClock::time_point deadline) {
  auto ev = WaitEvent(
      [this, selection](const xcb_generic_event_t& e) {
        if ((e.response_type & ~0x80) != XCB_SELECTION_NOTIFY) return false;
        const auto& note = reinterpret_cast<const xcb_selection_notify_event_t&>(e);
        return note.requestor == window_ && note.selection == selection;
      },
      deadline);
  if (!ev) return std::nullopt;
  return reinterpret_cast<const xcb_selection_notify_event_t&>(*ev).property;
}

std::optional<xcb_timestamp_t> X11Connection::WaitNewValue(xcb_atom_t atom, SteadyClock::time_point deadline) {
  auto ev = WaitEvent(
      [this, atom](const xcb_generic_event_t& e) {
        if ((e.response_type & ~0x80) != XCB_PROPERTY_NOTIFY) return false;
        const auto& note = reinterpret_cast<const xcb_property_notify_event_t&>(e);
        return note.window == window_ && note.atom == atom && note.state == XCB_PROPERTY_NEW_VALUE;
      },
      deadline);
  if (!ev) return std::nullopt;
  return reinterpret_cast<const xcb_property_notify_event_t&>(*ev).time;
}

xcb_timestamp_t X11Connection::ServerTime() {
  xcb_change_property(conn_, XCB_PROP_MODE_APPEND, window_, atoms_.serverTime, XCB_ATOM_INTEGER, 32, 0, nullptr);
  return WaitNewValue(atoms_.serverTime, SteadyClock::now() + kX11AnswerTime).value_or(XCB_CURRENT_TIME);
}

xcb_window_t X11Connection::SelectionOwner(xcb_atom_t selection) {
  XcbPtr<xcb_get_selection_owner_reply_t> reply(
      xcb_get_selection_owner_reply(conn_, xcb_get_selection_owner(conn_, selection), nullptr));
  return reply ? reply->owner : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

}  // namespace zentril
