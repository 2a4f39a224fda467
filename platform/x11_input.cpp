// Keys and pointer through XTEST. A keysym is looked up in the core
// keyboard map (levels 1 and 2: plain and Shift); one the layout lacks
// (an accented letter on a US layout, say) is put on a spare keycode, one
// no key uses, and left there until the connection closes: a client reads
// the map when it handles the key, perhaps long after we sent it, so a map
// put back at once could turn the key into something else.
#include <cstdlib>
#include <xcb/xtest.h>

#include "platform/x11_control_impl.h"

namespace zentril {
namespace {

constexpr xcb_keysym_t kNoSymbol = 0;
constexpr xcb_keysym_t kShiftL = 0xffe1;
constexpr xcb_keysym_t kControlL = 0xffe3;
constexpr xcb_keysym_t kAltL = 0xffe9;

// The lower-case keysym of a Latin-1 capital, else the keysym itself.
xcb_keysym_t LowerLatin1(xcb_keysym_t s) {
  if (s >= 'A' && s <= 'Z') return s + 32;
  if (s >= 0xc0 && s <= 0xde && s != 0xd7) return s + 32;
  return s;
}

}  // namespace

void XcbControl::LoadKeymap() {
  const xcb_setup_t* setup = xcb_get_setup(conn_);
  minCode_ = setup->min_keycode;
  maxCode_ = setup->max_keycode;
  xcb_get_keyboard_mapping_reply_t* r = xcb_get_keyboard_mapping_reply(
      conn_, xcb_get_keyboard_mapping(conn_, minCode_, static_cast<uint8_t>(maxCode_ - minCode_ + 1)), nullptr);
  map_.clear();
  perCode_ = 0;
  if (!r) return;
  perCode_ = r->keysyms_per_keycode;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
  map_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(r));
  std::free(r);
  if (spares_.empty() && borrowed_.empty()) {
    // Spares are counted once: the ones we borrow stop looking spare.
    for (int code = maxCode_; code >= minCode_; --code) {
      bool empty = true;
      for (int level = 0; level < perCode_ && empty; ++level)
        empty = SymAt(static_cast<xcb_keycode_t>(code), level) == kNoSymbol;
      if (empty) spares_.push_back(static_cast<xcb_keycode_t>(code));
    }
  }
}

void XcbControl::NoticeMappingChanges() {
  // A MappingNotify goes to every client; another program (or we) changed
  // the layout, so the copy here is stale.
  bool changed = false;
  while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
    if ((ev->response_type & 0x7f) == XCB_MAPPING_NOTIFY) changed = true;
    std::free(ev);
  }
  if (changed) LoadKeymap();
}

xcb_keysym_t XcbControl::SymAt(xcb_keycode_t code, int level) const {
  if (code < minCode_ || level >= perCode_) return kNoSymbol;
  const size_t i = static_cast<size_t>(code - minCode_) * static_cast<size_t>(perCode_) + static_cast<size_t>(level);
  return i < map_.size() ? map_[i] : kNoSymbol;
}

bool XcbControl::Find(uint32_t keysym, KeyPlace& place) const {
  // Plain level first, everywhere, so that a keysym on both levels of
  // different keys is typed without Shift.
  for (int level = 0; level < 2; ++level) {
    for (int code = minCode_; code <= maxCode_; ++code) {
      const auto kc = static_cast<xcb_keycode_t>(code);
      xcb_keysym_t at = SymAt(kc, level);
      // A letter key listing only its small letter gives the capital with
      // Shift (the core protocol's rule).
      if (level == 1 && at == kNoSymbol && LowerLatin1(keysym) != keysym && SymAt(kc, 0) == LowerLatin1(keysym))
        at = keysym;
      if (at == keysym) {
        place = {kc, level == 1};
        return true;
      }
    }
  }
  return false;
}

bool XcbControl::Borrow(uint32_t keysym, KeyPlace& place) {
  if (auto it = borrowed_.find(keysym); it != borrowed_.end()) {
    place = {it->second, false};
    return true;
  }
  if (spares_.empty() || perCode_ == 0) return false;
  // Round the spares: the oldest borrowing is the one most surely read.
  const xcb_keycode_t code = spares_[nextSpare_++ % spares_.size()];
  for (auto it = borrowed_.begin(); it != borrowed_.end(); ++it) {
    if (it->second == code) {
      borrowed_.erase(it);
      break;
    }
  }
  std::vector<xcb_keysym_t> syms(static_cast<size_t>(perCode_), kNoSymbol);
  syms[0] = keysym;
  if (perCode_ > 1) syms[1] = keysym;
  xcb_change_keyboard_mapping(conn_, 1, code, static_cast<uint8_t>(perCode_), syms.data());
  borrowed_[keysym] = code;
  Sync();
  LoadKeymap();
  place = {code, false};
  return true;
}

void XcbControl::RestoreSpares() {
  if (borrowed_.empty() || !Alive()) return;
  std::vector<xcb_keysym_t> none(static_cast<size_t>(perCode_), kNoSymbol);
  for (const auto& [sym, code] : borrowed_)
    xcb_change_keyboard_mapping(conn_, 1, code, static_cast<uint8_t>(perCode_), none.data());
  borrowed_.clear();
  Sync();
}

void XcbControl::Key(xcb_keycode_t code, bool down) {
  xcb_test_fake_input(conn_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0,
                      0);
}

void XcbControl::Modifiers(unsigned mods, bool down) {
  // Pressed Shift, Ctrl, Alt; released in the same order.
  const std::pair<unsigned, xcb_keysym_t> order[] = {{kSynthShift, kShiftL}, {kSynthCtrl, kControlL}, {kSynthAlt, kAltL}};
  for (const auto& [bit, sym] : order) {
    KeyPlace place;
    if ((mods & bit) && Find(sym, place)) Key(place.code, down);
  }
}

bool XcbControl::PressKey(uint32_t keysym, unsigned mods) {
  NoticeMappingChanges();
  KeyPlace place;
  if (!Find(keysym, place) && !Borrow(keysym, place)) return false;
  Modifiers(mods, true);
  Key(place.code, true);
  Key(place.code, false);
  Modifiers(mods, false);
  xcb_flush(conn_);
  return true;
}

bool XcbControl::TypeKeysym(uint32_t keysym, bool withModifiers) {
  NoticeMappingChanges();
  KeyPlace place;
  if (!Find(keysym, place) && !Borrow(keysym, place)) return false;
  const unsigned mods = (withModifiers && place.shift) ? static_cast<unsigned>(kSynthShift) : 0u;
  Modifiers(mods, true);
  Key(place.code, true);
  Key(place.code, false);
  Modifiers(mods, false);
  xcb_flush(conn_);
  return true;
}

bool XcbControl::MovePointer(ScreenPoint p) {
  xcb_test_fake_input(conn_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<int16_t>(p.x),
                      static_cast<int16_t>(p.y), 0);
  xcb_flush(conn_);
  return Alive();
}

bool XcbControl::Click(ScreenPoint p, int button, int times) {
  if (!MovePointer(p)) return false;
  for (int i = 0; i < times; ++i) {
    xcb_test_fake_input(conn_, XCB_BUTTON_PRESS, static_cast<uint8_t>(button), XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0,
                        0, 0);
    xcb_test_fake_input(conn_, XCB_BUTTON_RELEASE, static_cast<uint8_t>(button), XCB_CURRENT_TIME, XCB_WINDOW_NONE,
                        0, 0, 0);
  }
  xcb_flush(conn_);
  return Alive();
}

std::optional<ScreenPoint> XcbControl::PointerPosition() {
  xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(conn_, xcb_query_pointer(conn_, root_), nullptr);
  if (!r) return std::nullopt;
  const ScreenPoint p{r->root_x, r->root_y};
  std::free(r);
  return p;
}

}  // namespace zentril
