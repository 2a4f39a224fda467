// Owning the CLIPBOARD selection: other programs ask through
// SelectionRequest events, which the worker delivers between jobs and
// while a job of ours waits for an answer, so a paste elsewhere is served
// while the script runs.
#include <algorithm>
#include <iterator>

#include "platform/text.h"
#include "platform/x11_clipboard.h"
#include "platform/x11_text.h"

namespace zentril {
namespace {

// A receiver that stops taking the pieces of a large text is dropped.
constexpr auto kIncrIdle = std::chrono::seconds(10);
// How often idle receivers are looked for while transfers go on.
constexpr int kIncrCheckMs = 1000;

}  // namespace

X11Clipboard::X11Clipboard(X11Connection& connection) : x_(connection) { x_.Listen(this); }

bool X11Clipboard::Take(std::string cp1252) {
  held_ = std::move(cp1252);
  const std::string linux = ToLinuxLines(held_);
  utf8_ = std::make_shared<const std::string>(Cp1252ToUtf8(linux));
  latin1_ = std::make_shared<const std::string>(Cp1252ToLatin1(linux));
  ownTime_ = x_.ServerTime();
  xcb_set_selection_owner(x_.Conn(), x_.Window(), x_.Atoms().clipboard, ownTime_);
  owning_ = x_.SelectionOwner(x_.Atoms().clipboard) == x_.Window();
  return owning_;
}

void X11Clipboard::OnEvent(const xcb_generic_event_t& ev) {
  switch (ev.response_type & ~0x80) {
    case XCB_SELECTION_REQUEST:
      Serve(reinterpret_cast<const xcb_selection_request_event_t&>(ev));
      break;
    case XCB_SELECTION_CLEAR: {
      const auto& clear = reinterpret_cast<const xcb_selection_clear_event_t&>(ev);
      // A clear made before we took the selection again is stale.
      if (clear.selection == x_.Atoms().clipboard && (ownTime_ == XCB_CURRENT_TIME || clear.time >= ownTime_)) {
        owning_ = false;
      }
      break;
    }
    case XCB_PROPERTY_NOTIFY: {
      const auto& note = reinterpret_cast<const xcb_property_notify_event_t&>(ev);
      if (note.state == XCB_PROPERTY_DELETE) ContinueTransfer(note.window, note.atom);
      break;
    }
    default:
      break;
  }
}

int X11Clipboard::IdleTimeoutMs() const { return incrs_.empty() ? -1 : kIncrCheckMs; }

void X11Clipboard::OnIdle() { DropIdleTransfers(); }

void X11Clipboard::Serve(const xcb_selection_request_event_t& req) {
  xcb_selection_notify_event_t note{};
  note.response_type = XCB_SELECTION_NOTIFY;
  note.time = req.time;
  note.requestor = req.requestor;
  note.selection = req.selection;
  note.target = req.target;
  note.property = XCB_ATOM_NONE;
  // Clients older than ICCCM 2 name no property: the target stands for it.
  const xcb_atom_t property = req.property == XCB_ATOM_NONE ? req.target : req.property;
  const bool ours = owning_ && req.selection == x_.Atoms().clipboard &&
                    (req.time == XCB_CURRENT_TIME || ownTime_ == XCB_CURRENT_TIME || req.time >= ownTime_);
  if (ours && Answer(req.requestor, property, req.target)) note.property = property;
  xcb_send_event(x_.Conn(), 0, req.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&note));
  x_.Flush();
}

bool X11Clipboard::Answer(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t target) {
  const X11Atoms& a = x_.Atoms();
  if (target == a.targets) {
    const xcb_atom_t list[] = {a.targets, a.timestamp, a.utf8, XCB_ATOM_STRING, a.text};
    xcb_change_property(x_.Conn(), XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(std::size(list)), list);
    return true;
  }
  if (target == a.timestamp) {
    xcb_change_property(x_.Conn(), XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1, &ownTime_);
    return true;
  }
  if (target == a.utf8 || target == a.text) return SendText(requestor, property, a.utf8, utf8_);
  if (target == XCB_ATOM_STRING) return SendText(requestor, property, XCB_ATOM_STRING, latin1_);
  return false;
}

bool X11Clipboard::SendText(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
                            const std::shared_ptr<const std::string>& data) {
  if (!data) return false;
  if (data->size() <= x_.ChunkSize()) {
    xcb_change_property(x_.Conn(), XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                        static_cast<uint32_t>(data->size()), data->data());
    return true;
  }
  // Too large for one request: announce the size, then a piece each time
  // the receiver deletes the property.
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(x_.Conn(), requestor, XCB_CW_EVENT_MASK, &mask);
  const auto size = static_cast<uint32_t>(data->size());
  xcb_change_property(x_.Conn(), XCB_PROP_MODE_REPLACE, requestor, property, x_.Atoms().incr, 32, 1, &size);
  incrs_.push_back(IncrSend{requestor, property, type, data, 0, false, SteadyClock::now()});
  return true;
}

void X11Clipboard::ContinueTransfer(xcb_window_t window, xcb_atom_t property) {
  auto it = std::find_if(incrs_.begin(), incrs_.end(),
                         [&](const IncrSend& s) { return s.requestor == window && s.property == property; });
  if (it == incrs_.end()) return;
  if (it->finished) {
    EndTransfer(it);
    return;
  }
  const size_t n = std::min(x_.ChunkSize(), it->data->size() - it->offset);
  xcb_change_property(x_.Conn(), XCB_PROP_MODE_REPLACE, window, property, it->type, 8, static_cast<uint32_t>(n),
                      it->data->data() + it->offset);
  it->offset += n;
  it->finished = n == 0;
  it->lastActivity = SteadyClock::now();
  x_.Flush();
}

void X11Clipboard::EndTransfer(std::vector<IncrSend>::iterator it) {
  const xcb_window_t window = it->requestor;
  incrs_.erase(it);
  const bool more =
      std::any_of(incrs_.begin(), incrs_.end(), [&](const IncrSend& s) { return s.requestor == window; });
  if (!more) {
    const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(x_.Conn(), window, XCB_CW_EVENT_MASK, &none);
  }
}

void X11Clipboard::DropIdleTransfers() {
  const auto now = SteadyClock::now();
  for (auto it = incrs_.begin(); it != incrs_.end();) {
    if (now - it->lastActivity > kIncrIdle) {
      EndTransfer(it);
      it = incrs_.begin();
    } else {
      ++it;
    }
  }
}

bool X11Clipboard::SaveWithManager() {
  const X11Atoms& a = x_.Atoms();
  if (!owning_ || x_.SelectionOwner(a.manager) == XCB_WINDOW_NONE) return false;
  xcb_convert_selection(x_.Conn(), x_.Window(), a.manager, a.saveTargets, a.save, XCB_CURRENT_TIME);
  // The manager asks for our targets and text meanwhile; the wait serves them.
  const std::optional<xcb_atom_t> answer =
      x_.WaitSelectionNotify(a.manager, SteadyClock::now() + std::chrono::seconds(1));
  return answer && *answer != XCB_ATOM_NONE;
}

}  // namespace zentril
