// The CLIPBOARD selection, both sides. The owner side
// (x11_clipboard_owner.cpp) takes the selection with the script's text and
// serves it to whoever asks: TARGETS, TIMESTAMP, UTF8_STRING / TEXT and
// Latin-1 STRING, large texts in INCR pieces, and on the way out hands it
// to a clipboard manager. The paste side (x11_clipboard_paste.cpp) asks
// the selection's owner for its text, UTF-8 first, following INCR.
//
// Every call runs on the desktop worker's thread, which also delivers the
// events (this is an X11Listener of the connection).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11_connection.h"

namespace zentril {

class X11Clipboard final : public X11Listener {
 public:
  // Listens on `connection`, which must outlive it.
  explicit X11Clipboard(X11Connection& connection);

  // Takes the selection with this Windows-1252 text; false when another
  // program kept it.
  bool Take(std::string cp1252);
  // What the selection holds, in Windows-1252 with "\r\n"; empty when no
  // program owns it, it offers no text or does not answer in time.
  std::string Fetch();
  // Has the clipboard manager, if one runs, save our text; waits at most
  // about a second. False when we own nothing or the manager refused.
  bool SaveWithManager();

  void OnEvent(const xcb_generic_event_t& ev) override;
  int IdleTimeoutMs() const override;
  void OnIdle() override;

 private:
  // A large text going to one receiver piece by piece (ICCCM INCR).
  struct IncrSend {
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t type;
    std::shared_ptr<const std::string> data;
    size_t offset = 0;
    bool finished = false;  // the closing empty piece was written
    SteadyClock::time_point lastActivity;
  };

  // Owner side.
  void Serve(const xcb_selection_request_event_t& req);
  bool Answer(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t target);
  bool SendText(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
                const std::shared_ptr<const std::string>& data);
  void ContinueTransfer(xcb_window_t window, xcb_atom_t property);
  void EndTransfer(std::vector<IncrSend>::iterator it);
  void DropIdleTransfers();

  // Paste side.
  std::optional<std::string> ReadPasteProperty(xcb_atom_t& type);

  X11Connection& x_;
  bool owning_ = false;
  xcb_timestamp_t ownTime_ = XCB_CURRENT_TIME;
  std::string held_;  // Windows-1252, as the script gave it
  std::shared_ptr<const std::string> utf8_;
  std::shared_ptr<const std::string> latin1_;
  std::vector<IncrSend> incrs_;
};

}  // namespace zentril
