// One XCB connection to a display, the parts of the desktop share it: the
// clipboard (x11_clipboard), the windows (x11_windows), and later input
// synthesis and the window list. It owns a hidden window of ours (the
// requestor and owner of selections), the atoms everyone needs, and the
// event pump: as the WorkerPump of the desktop's worker it hands every
// event to the listeners between jobs, and it notices a lost display.
//
// After Open returns, every call is made on the worker's thread only: XCB
// is thread-safe, but the listeners' state is not. XCB rather than Xlib
// because a display that goes away must not end the program.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/worker.h"

namespace zentril {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
// What XCB hands back for the caller to free.
template <typename T>
using XcbPtr = std::unique_ptr<T, FreeDeleter>;

using SteadyClock = std::chrono::steady_clock;

// How long another program has to answer one step of a transfer.
constexpr auto kX11AnswerTime = std::chrono::seconds(2);

// Interned once at connection; a new atom is a member here and a line in
// the table of X11Connection::InternAtoms.
struct X11Atoms {
  xcb_atom_t clipboard, utf8, text, targets, timestamp, incr, manager, saveTargets;
  xcb_atom_t activeWindow, netWmName, paste, serverTime, save;
};

// A part of the desktop that wants events, on the worker's thread.
class X11Listener {
 public:
  virtual ~X11Listener() = default;
  // Every event that no wait took for itself.
  virtual void OnEvent(const xcb_generic_event_t& ev) = 0;
  // How soon OnIdle must run again while no event comes (-1: no need).
  virtual int IdleTimeoutMs() const { return -1; }
  // After each wait of the worker for lack of jobs.
  virtual void OnIdle() {}
};

class X11Connection final : public WorkerPump {
 public:
  // Null when the display cannot be reached.
  static std::unique_ptr<X11Connection> Open(const std::string& display);
  X11Connection(xcb_connection_t* conn, const xcb_screen_t& screen);
  ~X11Connection() override;
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  xcb_connection_t* Conn() const { return conn_; }
  xcb_window_t Root() const { return root_; }
  xcb_window_t Window() const { return window_; }
  const X11Atoms& Atoms() const { return atoms_; }
  // The largest piece of a property one request carries.
  size_t ChunkSize() const { return chunk_; }

  // Listeners stay owned by the caller and must outlive the pump's use.
  void Listen(X11Listener* listener) { listeners_.push_back(listener); }
  void Flush() { xcb_flush(conn_); }
  bool Lost() const { return xcb_connection_has_error(conn_) != 0; }

  // The next event `match` accepts, handing all others to the listeners
  // meanwhile; null when none came before the deadline or the display was
  // lost.
  XcbPtr<xcb_generic_event_t> WaitEvent(const std::function<bool(const xcb_generic_event_t&)>& match,
                                        SteadyClock::time_point deadline);
  // Our window's answer to a conversion of `selection`: the property the
  // owner filled (XCB_ATOM_NONE when it refused); nothing when no answer came.
  std::optional<xcb_atom_t> WaitSelectionNotify(xcb_atom_t selection, SteadyClock::time_point deadline);
  // The server's time of the next new value of our window's property `atom`.
  std::optional<xcb_timestamp_t> WaitNewValue(xcb_atom_t atom, SteadyClock::time_point deadline);
  // The server's time now (XCB_CURRENT_TIME when it does not say).
  xcb_timestamp_t ServerTime();
  xcb_window_t SelectionOwner(xcb_atom_t selection);

  // The pump.
  bool Service() override;
  WorkerWait BeforeWait() override;
  void AfterWait() override;

 private:
  void InternAtoms();
  void Dispatch(const xcb_generic_event_t& ev);

  xcb_connection_t* conn_;
  xcb_window_t root_;
  xcb_window_t window_ = XCB_WINDOW_NONE;
  X11Atoms atoms_{};
  size_t chunk_ = 4096;
  std::vector<X11Listener*> listeners_;
};

}  // namespace zentril
