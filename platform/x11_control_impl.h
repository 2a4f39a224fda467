// The XCB side of DesktopControl, shared by its three files: the
// connection (x11_control.cpp), keys and pointer (x11_input.cpp) and the
// window manager's windows (x11_ewmh.cpp).
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <map>
#include <string>
#include <vector>

#include "platform/x11_control.h"

namespace zentril {

class XcbControl final : public DesktopControl {
 public:
  XcbControl(xcb_connection_t* conn, int screen);
  ~XcbControl() override;
  XcbControl(const XcbControl&) = delete;
  XcbControl& operator=(const XcbControl&) = delete;

  bool Alive() const override { return xcb_connection_has_error(conn_) == 0; }

  bool PressKey(uint32_t keysym, unsigned mods) override;
  bool TypeKeysym(uint32_t keysym, bool withModifiers) override;
  void Sync() override;
  bool MovePointer(ScreenPoint p) override;
  bool Click(ScreenPoint p, int button, int times) override;
  std::optional<ScreenPoint> PointerPosition() override;

  std::vector<DesktopWindow> Windows() override;
  bool Act(uint32_t window, WindowAction action) override;
  uint32_t ActiveWindow() override;
  std::string TitleOf(uint32_t window) override;
  bool IsWithin(uint32_t window, uint32_t active) override;
  ScreenPoint ActiveWindowOrigin() override;

 private:
  // Where a keysym sits: its keycode and whether Shift reaches it.
  struct KeyPlace {
    xcb_keycode_t code = 0;
    bool shift = false;
  };

  // Keyboard map (x11_input.cpp).
  void LoadKeymap();
  void NoticeMappingChanges();
  xcb_keysym_t SymAt(xcb_keycode_t code, int level) const;
  bool Find(uint32_t keysym, KeyPlace& place) const;
  bool Borrow(uint32_t keysym, KeyPlace& place);
  void Key(xcb_keycode_t code, bool down);
  void Modifiers(unsigned mods, bool down);
  void RestoreSpares();

  std::string OwnTitle(xcb_window_t window);

  xcb_connection_t* conn_;
  xcb_window_t root_;
  int screen_;
  xcb_ewmh_connection_t ewmh_{};
  bool ewmhReady_ = false;
  xcb_atom_t wmChangeState_ = XCB_ATOM_NONE;

  xcb_keycode_t minCode_ = 8;
  xcb_keycode_t maxCode_ = 255;
  int perCode_ = 0;
  std::vector<xcb_keysym_t> map_;
  std::vector<xcb_keycode_t> spares_;             // keycodes no key of the layout uses
  std::map<uint32_t, xcb_keycode_t> borrowed_;    // keysym put on a spare
  size_t nextSpare_ = 0;
};

}  // namespace zentril
