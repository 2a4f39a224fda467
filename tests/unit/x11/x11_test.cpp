// The desktop clipboard and window titles against a real X server (Xvfb),
// with xclip standing for the other programs of the session; the session's
// desktop as displays come and go.
#include "tests/common/xvfb.h"
#include "platform/x11.h"

#include "console/crt.h"
#include "platform/text.h"
#include "tests/common/scoped_env.h"
#include "tests/common/temp_folder.h"
#include "tests/unit/platform/fake_clock.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace zentril {
namespace {

using testing::XServer;

std::string Utf8(const char* s) { return s; }

// A second client of the test's own that makes windows and plays the part
// of a window manager or a clipboard manager.
class Client {
 public:
  explicit Client(const std::string& display) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      conn_ = xcb_connect(display.c_str(), nullptr);
      if (!xcb_connection_has_error(conn_)) break;
      xcb_disconnect(conn_);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
  }
  ~Client() { xcb_disconnect(conn_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(r);
    return a;
  }
  // The next event of this type, waiting at most five seconds (a copy of
  // the event's 32 bytes; response_type 0 when none came).
  xcb_generic_event_t Next(uint8_t type) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    xcb_flush(conn_);
    while (std::chrono::steady_clock::now() < deadline) {
      while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
        const xcb_generic_event_t copy = *ev;
        free(ev);
        if ((copy.response_type & ~0x80) == type) return copy;
      }
      pollfd p{xcb_get_file_descriptor(conn_), POLLIN, 0};
      poll(&p, 1, 100);
    }
    return xcb_generic_event_t{};
  }
  xcb_window_t Window(xcb_window_t parent, uint32_t eventMask = 0) {
    const xcb_window_t w = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, parent ? parent : root_, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &eventMask);
    xcb_map_window(conn_, w);
    return w;
  }
  void SetText(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, const std::string& bytes) {
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, property, type, 8, static_cast<uint32_t>(bytes.size()),
                        bytes.data());
  }
  void Sync() { free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }

  xcb_connection_t* conn_;
  xcb_window_t root_;
};

class X11Test : public ::testing::Test {
 protected:
  // One server for the suite; DISPLAY names it until the suite ends.
  static void SetUpTestSuite() {
    server_ = std::make_unique<XServer>();
    ASSERT_FALSE(server_->Display().empty()) << "Xvfb did not start";
    display_ = std::make_unique<testing::ScopedEnv>("DISPLAY", server_->Display());
    watcher_ = std::make_unique<Client>(server_->Display());
    folder_ = std::make_unique<testing::TempFolder>("x11");
  }
  static void TearDownTestSuite() {
    folder_.reset();
    watcher_.reset();
    display_.reset();
    server_.reset();
  }

  // What xclip reads from the clipboard as `target`.
  // (A connection made just as another closes is sometimes refused by
  // Xvfb, so each xclip run gets a few tries.)
  static std::string XclipOut(const std::string& target) {
    const std::string command = "xclip -o -selection clipboard -t " + target + " 2>/dev/null";
    std::string out;
    for (int attempt = 0; attempt < 5; ++attempt) {
      FILE* f = popen(command.c_str(), "r");
      if (!f) continue;
      out.clear();
      char buf[65536];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
      if (pclose(f) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return out;
  }

  static xcb_window_t ClipboardOwner() {
    xcb_get_selection_owner_reply_t* r = xcb_get_selection_owner_reply(
        watcher_->conn_, xcb_get_selection_owner(watcher_->conn_, watcher_->Atom("CLIPBOARD")), nullptr);
    const xcb_window_t owner = r ? r->owner : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    free(r);
    return owner;
  }

  // xclip takes the clipboard with these UTF-8 bytes and serves them from
  // the background until another program takes it. Returns once it owns
  // the selection (its claim goes out after its first process has ended).
  static void XclipIn(const std::string& bytes) {
    const xcb_window_t before = ClipboardOwner();
    const std::string path = *folder_ / "xclip_in.txt";
    std::ofstream(path, std::ios::binary) << bytes;
    const std::string command = "xclip -selection clipboard -t UTF8_STRING -i " + path;
    int status = -1;
    for (int attempt = 0; attempt < 5 && status != 0; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      status = std::system(command.c_str());
    }
    ASSERT_EQ(status, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ClipboardOwner() == before && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(ClipboardOwner(), before);
  }

  inline static std::unique_ptr<XServer> server_;
  inline static std::unique_ptr<testing::ScopedEnv> display_;
  inline static std::unique_ptr<Client> watcher_;
  inline static std::unique_ptr<testing::TempFolder> folder_;
};

TEST_F(X11Test, NoDisplayNoDesktop) {
  EXPECT_EQ(X11Desktop::Connect(""), nullptr);
  EXPECT_EQ(X11Desktop::Connect(":4095"), nullptr);
}

TEST_F(X11Test, CopiedTextReachesOtherProgramsInTheirEncodings) {
  auto desktop = X11Desktop::Connect(server_->Display());
  ASSERT_NE(desktop, nullptr);
  ASSERT_EQ(desktop->SetClipboardText("A\xe7\xe3o\r\nlinha 2 \x80"), ClipboardResult::Done);
  EXPECT_EQ(XclipOut("UTF8_STRING"), Utf8("Ação\nlinha 2 €"));
  EXPECT_EQ(XclipOut("STRING"), "A\xe7\xe3o\nlinha 2 ?");
  const std::string targets = XclipOut("TARGETS");
  EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
  // Within the program the bytes come back exactly as they went in.
  EXPECT_EQ(desktop->ClipboardText(), "A\xe7\xe3o\r\nlinha 2 \x80");
}

TEST_F(X11Test, TextOfOtherProgramsIsPastedInWindows1252) {
  auto desktop = X11Desktop::Connect(server_->Display());
  ASSERT_NE(desktop, nullptr);
  ASSERT_EQ(desktop->SetClipboardText("nosso"), ClipboardResult::Done);
  // Another program taking the selection replaces what we held.
  XclipIn(Utf8("Olá\nmundo ✓\r\nfim"));
  EXPECT_EQ(desktop->ClipboardText(), "Ol\xe1\r\nmundo ?\r\nfim");
}

TEST_F(X11Test, LargeTextsTravelInPiecesBothWays) {
  std::string text;
  for (int i = 0; text.size() < 1100000; ++i) text += "linha " + std::to_string(i) + " a\xe7\xfa\r\n";
  std::string linuxLines;
  for (char c : text) {
    if (c != '\r') linuxLines += c;
  }
  const std::string utf8 = Cp1252ToUtf8(linuxLines);
  {
    auto desktop = X11Desktop::Connect(server_->Display());
    ASSERT_NE(desktop, nullptr);
    ASSERT_EQ(desktop->SetClipboardText(text), ClipboardResult::Done);
    const std::string got = XclipOut("UTF8_STRING");
    ASSERT_EQ(got.size(), utf8.size());
    EXPECT_TRUE(got == utf8);
  }
  XclipIn(utf8);
  auto reader = X11Desktop::Connect(server_->Display());
  ASSERT_NE(reader, nullptr);
  const std::string pasted = reader->ClipboardText();
  ASSERT_EQ(pasted.size(), text.size());
  EXPECT_TRUE(pasted == text);
}

// The console's clipboard operations go to the desktop of $DISPLAY.
TEST_F(X11Test, TheConsoleClipboardIsTheDesktops) {
  CopyToClipboard(std::string_view("tela\r\ncopiada\0resto", 20));
  EXPECT_EQ(XclipOut("UTF8_STRING"), "tela\ncopiada");
  XclipIn(Utf8("de fora é"));
  EXPECT_EQ(PasteFromClipboard(), "de fora \xe9");
}

TEST_F(X11Test, SelectionEndsWithTheProgramThatHeldIt) {
  {
    auto desktop = X11Desktop::Connect(server_->Display());
    ASSERT_NE(desktop, nullptr);
    ASSERT_EQ(desktop->SetClipboardText("efêmero"), ClipboardResult::Done);
  }
  auto other = X11Desktop::Connect(server_->Display());
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->ClipboardText(), "");
}

TEST_F(X11Test, ForegroundTitleFromTheActiveWindowOrTheFocus) {
  Client wm(server_->Display());
  auto desktop = X11Desktop::Connect(server_->Display());
  ASSERT_NE(desktop, nullptr);

  const xcb_window_t editor = wm.Window(0);
  wm.SetText(editor, wm.Atom("_NET_WM_NAME"), wm.Atom("UTF8_STRING"), Utf8("Relatório — Editor"));
  const xcb_window_t active = editor;
  xcb_change_property(wm.conn_, XCB_PROP_MODE_REPLACE, wm.root_, wm.Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
                      &active);
  wm.Sync();
  EXPECT_EQ(desktop->ForegroundWindowTitle(), std::optional<std::string>("Relat\xf3rio \x97 Editor"));

  // Without a window manager's word the focus decides; a focused child
  // gives the title of its top-level window (an old Latin-1 WM_NAME here).
  xcb_delete_property(wm.conn_, wm.root_, wm.Atom("_NET_ACTIVE_WINDOW"));
  const xcb_window_t shell = wm.Window(0);
  wm.SetText(shell, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "Calculadora \xe9");
  const xcb_window_t button = wm.Window(shell);
  wm.Sync();
  xcb_set_input_focus(wm.conn_, XCB_INPUT_FOCUS_PARENT, button, XCB_CURRENT_TIME);
  wm.Sync();
  EXPECT_EQ(desktop->ForegroundWindowTitle(), std::optional<std::string>("Calculadora \xe9"));

  xcb_set_input_focus(wm.conn_, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
  wm.Sync();
  EXPECT_EQ(desktop->ForegroundWindowTitle(), std::nullopt);
}

// A clipboard manager asked to save our text fetches it from us before we go.
TEST_F(X11Test, ClipboardManagerKeepsTheTextAfterExit) {
  Client manager(server_->Display());
  const xcb_atom_t managerSelection = manager.Atom("CLIPBOARD_MANAGER");
  const xcb_atom_t clipboard = manager.Atom("CLIPBOARD");
  const xcb_atom_t utf8 = manager.Atom("UTF8_STRING");
  const xcb_atom_t stash = manager.Atom("STASH");
  const xcb_window_t w = manager.Window(0);
  xcb_set_selection_owner(manager.conn_, w, managerSelection, XCB_CURRENT_TIME);
  manager.Sync();

  auto desktop = X11Desktop::Connect(server_->Display());
  ASSERT_NE(desktop, nullptr);
  std::string saved;
  std::thread serve([&] {
    // Answer one SAVE_TARGETS request by fetching the clipboard's text.
    const xcb_generic_event_t ev = manager.Next(XCB_SELECTION_REQUEST);
    if (ev.response_type == 0) return;
    xcb_selection_request_event_t request;
    std::memcpy(&request, &ev, sizeof request);
    xcb_convert_selection(manager.conn_, w, clipboard, utf8, stash, XCB_CURRENT_TIME);
    if (manager.Next(XCB_SELECTION_NOTIFY).response_type == 0) return;
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        manager.conn_, xcb_get_property(manager.conn_, 1, w, stash, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
    if (r) {
      saved.assign(static_cast<const char*>(xcb_get_property_value(r)),
                   static_cast<size_t>(xcb_get_property_value_length(r)));
      free(r);
    }
    xcb_selection_notify_event_t done{};
    done.response_type = XCB_SELECTION_NOTIFY;
    done.requestor = request.requestor;
    done.selection = request.selection;
    done.target = request.target;
    done.property = request.property;
    xcb_send_event(manager.conn_, 0, request.requestor, 0, reinterpret_cast<const char*>(&done));
    xcb_flush(manager.conn_);
  });
  EXPECT_EQ(desktop->SetClipboardText("guardado \xe0 sa\xed" "da"), ClipboardResult::Done);
  desktop.reset();  // the desktop hands the text over as it closes
  serve.join();
  EXPECT_EQ(saved, Utf8("guardado à saída"));
}

TEST(X11Lost, ADisplayThatGoesAwayFailsEveryCallWithoutEndingTheProgram) {
  XServer server;
  ASSERT_FALSE(server.Display().empty());
  auto desktop = X11Desktop::Connect(server.Display());
  ASSERT_NE(desktop, nullptr);
  ASSERT_EQ(desktop->SetClipboardText("antes"), ClipboardResult::Done);
  server.Stop();
  EXPECT_EQ(desktop->SetClipboardText("depois"), ClipboardResult::Failed);
  EXPECT_EQ(desktop->ClipboardText(), "");
  EXPECT_EQ(desktop->ForegroundWindowTitle(), std::nullopt);
  EXPECT_FALSE(desktop->Alive());
}

// The session's desktop: an absent display is tried again only after five
// seconds (on a fake clock here), a lost one at once.
TEST(X11Session, AnAbsentDisplayIsTriedAgainLaterALostOneAtOnce) {
  FakeClock clock;
  setenv("DISPLAY", ":4095", 1);
  if (SessionDesktop() != nullptr) GTEST_SKIP() << "an earlier test of this process left the session connected";
  XServer first;
  ASSERT_FALSE(first.Display().empty());
  setenv("DISPLAY", first.Display().c_str(), 1);
  EXPECT_EQ(SessionDesktop(), nullptr);
  clock.Advance(4999);
  EXPECT_EQ(SessionDesktop(), nullptr);
  clock.Advance(1);
  X11Desktop* desktop = SessionDesktop();
  ASSERT_NE(desktop, nullptr);
  EXPECT_EQ(desktop->SetClipboardText("primeiro"), ClipboardResult::Done);

  // The worker notices the display going away by itself.
  first.Stop();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (desktop->Alive() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_FALSE(desktop->Alive());

  XServer second;
  ASSERT_FALSE(second.Display().empty());
  setenv("DISPLAY", second.Display().c_str(), 1);
  desktop = SessionDesktop();
  ASSERT_NE(desktop, nullptr);
  EXPECT_TRUE(desktop->Alive());
  EXPECT_EQ(desktop->SetClipboardText("segundo"), ClipboardResult::Done);
  EXPECT_EQ(desktop->ClipboardText(), "segundo");
}

}  // namespace
}  // namespace zentril
