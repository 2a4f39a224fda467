// Pasting: ask the selection's owner to convert it into a property of our
// window, then read that property (piece by piece for an INCR transfer).
#include <algorithm>
#include <cstdint>

#include "platform/text.h"
#include "platform/x11_clipboard.h"
#include "platform/x11_text.h"

namespace zentril {
namespace {

// The most of a pasted text that is kept; the interpreter's readers take at
// most 1 MiB of it.
constexpr size_t kMaxPaste = 16u << 20;

}  // namespace

std::string X11Clipboard::Fetch() {
  const X11Atoms& a = x_.Atoms();
  // The server's word, not owning_: another program's claim may still be
  // on its way to us as a SelectionClear.
  const xcb_window_t owner = x_.SelectionOwner(a.clipboard);
  if (owner == XCB_WINDOW_NONE) return {};
  if (owner == x_.Window()) return held_;
  for (const xcb_atom_t target : {a.utf8, static_cast<xcb_atom_t>(XCB_ATOM_STRING)}) {
    xcb_delete_property(x_.Conn(), x_.Window(), a.paste);
    xcb_convert_selection(x_.Conn(), x_.Window(), a.clipboard, target, a.paste, XCB_CURRENT_TIME);
    const std::optional<xcb_atom_t> answer = x_.WaitSelectionNotify(a.clipboard, SteadyClock::now() + kX11AnswerTime);
    if (!answer) return {};
    if (*answer == XCB_ATOM_NONE) continue;
    xcb_atom_t type = XCB_ATOM_NONE;
    const std::optional<std::string> bytes = ReadPasteProperty(type);
    if (!bytes) return {};
    const bool utf8 = type == a.utf8 || (type != XCB_ATOM_STRING && target == a.utf8);
    return ToWindowsLines(utf8 ? Utf8ToCp1252(*bytes) : Latin1ToCp1252(*bytes));
  }
  return {};
}

// Reads and deletes our paste property; follows an INCR transfer. `type`
// gets the type of the text.
std::optional<std::string> X11Clipboard::ReadPasteProperty(xcb_atom_t& type) {
  xcb_connection_t* conn = x_.Conn();
  const xcb_atom_t paste = x_.Atoms().paste;
  const auto readAndDelete = [&] {
    return XcbPtr<xcb_get_property_reply_t>(xcb_get_property_reply(
        conn, xcb_get_property(conn, 1, x_.Window(), paste, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4), nullptr));
  };
  XcbPtr<xcb_get_property_reply_t> reply = readAndDelete();
  if (!reply) return std::nullopt;
  type = reply->type;
  if (reply->type != x_.Atoms().incr) {
    if (reply->format != 8) return std::string();
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<size_t>(xcb_get_property_value_length(reply.get())));
  }
  // Deleting the INCR property asked for the first piece.
  std::string out;
  for (;;) {
    if (!x_.WaitNewValue(paste, SteadyClock::now() + kX11AnswerTime)) return std::nullopt;
    XcbPtr<xcb_get_property_reply_t> piece = readAndDelete();
    if (!piece) return std::nullopt;
    const auto n = static_cast<size_t>(xcb_get_property_value_length(piece.get()));
    if (n == 0) return out;
    type = piece->type;
    if (piece->format == 8 && out.size() < kMaxPaste) {
      out.append(static_cast<const char*>(xcb_get_property_value(piece.get())), std::min(n, kMaxPaste - out.size()));
    }
  }
}

}  // namespace zentril
