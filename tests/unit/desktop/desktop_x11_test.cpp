// The desktop commands against a real X server (Xvfb) with a real window
// manager (openbox): text typed into xterm running `cat > file`, Ctrl
// combinations, clicks on a window of the test's own, windows found by
// title and minimised, restored, maximised and closed, the clipboard
// shared with xclip. Everything is started and stopped here.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/xvfb.h"
#include "commands/desktop.h"
#include "platform/x11_control.h"
#include "tests/common/temp_folder.h"
#include "tests/unit/engine/engine_fixture.h"

// This gives posix_spawnp the test's current environment, including the DISPLAY that the suite
// sets.
extern char** environ;

namespace zentril {
namespace {

using Clock = std::chrono::steady_clock;

// True once `done` holds, looking every 10 ms for at most `seconds`.
bool WaitFor(const std::function<bool()>& done, int seconds = 5) {
  // The condition is tried before the deadline is checked, so a condition that already holds
  // returns true at once.
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A program of the test's own, ended (if still running) when it goes.
class Program {
 public:
  // The program is found through PATH, and its output and error streams go to /dev/null. If
  // spawning fails, pid_ is set to -1, so Started() is false and the destructor does nothing.
  explicit Program(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // A program still running is sent SIGTERM and then reaped, so no zombie outlives the test.
  ~Program() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Started() const { return pid_ > 0; }
  // True once it has ended by itself within `seconds`.
  bool Ended(int seconds) {
    return WaitFor(
        [&] {
          // WNOHANG reaps only a program that has already ended. pid_ then becomes -1, so the
          // destructor never signals a pid that may have been reused.
          if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
          return pid_ <= 0;
        },
        seconds);
  }

 private:
  pid_t pid_ = -1;
};

using testing::XServer;

// The test's own X client: windows with titles whose events it reads, and
// the window manager's properties.
class Client {
 public:
  // The connection is tried up to 5 times, 50 ms apart, because the server may not accept
  // connections yet. The root window is taken from the first screen.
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

  // With only_if_exists set to 0, the atom is created if it is missing. A failed reply gives
  // XCB_ATOM_NONE.
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(r);
    return a;
  }
  // Reads up to 64 32-bit words. Properties in any other format come back empty, and the byte
  // length divided by 4 gives the count.
  std::vector<uint32_t> Property(xcb_window_t w, const char* name) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, w, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    std::vector<uint32_t> values;
    if (r && r->format == 32) {
      const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
      values.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    free(r);
    return values;
  }
  bool HasState(xcb_window_t w, const char* state) {
    const std::vector<uint32_t> states = Property(w, "_NET_WM_STATE");
    return std::find(states.begin(), states.end(), Atom(state)) != states.end();
  }
  // 0 stands for no active window when the root has no _NET_ACTIVE_WINDOW.
  xcb_window_t Active() {
    const std::vector<uint32_t> a = Property(root_, "_NET_ACTIVE_WINDOW");
    return a.empty() ? 0 : a[0];
  }
  // A top-level window with this UTF-8 title, taking WM_DELETE_WINDOW.
  xcb_window_t TitledWindow(const std::string& title) {
    // A 300x200 window at (50,50) that selects button and key presses. Both _NET_WM_NAME and
    // WM_NAME carry the title, so a reader of either property finds it.
    const xcb_window_t w = xcb_generate_id(conn_);
    const uint32_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_KEY_PRESS;
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, root_, 50, 50, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 8,
                        static_cast<uint32_t>(title.size()), title.data());
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    const xcb_atom_t del = Atom("WM_DELETE_WINDOW");
    // Listing WM_DELETE_WINDOW in WM_PROTOCOLS lets a close request arrive as a client message the
    // test can see, which JanelaFinds... relies on.
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, Atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1, &del);
    xcb_map_window(conn_, w);
    xcb_flush(conn_);
    return w;
  }
  // Asks the window manager to bring a window to the front, as a pager
  // would: a new window is not always given the focus (openbox keeps it
  // where the user last typed).
  void Activate(xcb_window_t w) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = Atom("_NET_ACTIVE_WINDOW");
    // The EWMH source indication 2 marks the request as coming from a pager, as the comment above
    // says.
    ev.data.data32[0] = 2;
    // The event is sent to the root with the substructure masks, so the window manager receives
    // it.
    xcb_send_event(conn_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(conn_);
  }
  // Where the window's inside starts on the screen.
  std::pair<int, int> Origin(xcb_window_t w) {
    // Translates the window's (0,0) to root coordinates, giving (0,0) when there is no reply.
    xcb_translate_coordinates_reply_t* r =
        xcb_translate_coordinates_reply(conn_, xcb_translate_coordinates(conn_, w, root_, 0, 0), nullptr);
    std::pair<int, int> at{r ? r->dst_x : 0, r ? r->dst_y : 0};
    free(r);
    return at;
  }
  // Button presses (button, x, y in the window) and client messages (the
  // first data word) that came, waiting up to `ms` for the first.
  struct Seen {
    std::vector<std::tuple<int, int, int>> presses;
    std::vector<uint32_t> messages;
  };
  // Flushes first so that pending requests reach the server. It then drains every queued event and
  // waits on the socket in 20 ms steps until the full `ms` have passed.
  Seen Events(int ms) {
    Seen seen;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    xcb_flush(conn_);
    while (Clock::now() < deadline) {
      while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
        // Masking with 0x7f clears the sent-event bit, so events produced by SendEvent are counted
        // too.
        const uint8_t type = ev->response_type & 0x7f;
        if (type == XCB_BUTTON_PRESS) {
          const auto* b = reinterpret_cast<xcb_button_press_event_t*>(ev);
          seen.presses.emplace_back(b->detail, b->event_x, b->event_y);
        } else if (type == XCB_CLIENT_MESSAGE) {
          seen.messages.push_back(reinterpret_cast<xcb_client_message_event_t*>(ev)->data.data32[0]);
        }
        free(ev);
      }
      pollfd p{xcb_get_file_descriptor(conn_), POLLIN, 0};
      poll(&p, 1, 20);
    }
    return seen;
  }

  // These are public: the fixture uses the connection and the root directly.
  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = 0;
};

class DesktopX11Test : public EngineTest {
 protected:
  // Order matters: first Xvfb, then DISPLAY for child processes, then the test's client, then
  // openbox. openbox counts as started once the root has _NET_SUPPORTING_WM_CHECK, waiting up to
  // 15 s.
  static void SetUpTestSuite() {
    server_ = std::make_unique<XServer>("800x600x24");
    ASSERT_FALSE(server_->Display().empty()) << "Xvfb did not start";
    display_ = std::make_unique<testing::ScopedEnv>("DISPLAY", server_->Display());
    client_ = std::make_unique<Client>(server_->Display());
    wm_ = std::make_unique<Program>(std::vector<std::string>{"openbox", "--sm-disable"});
    ASSERT_TRUE(WaitFor([] { return !client_->Property(client_->root_, "_NET_SUPPORTING_WM_CHECK").empty(); }, 15))
        << "openbox did not start";
    // openbox names itself before it manages new windows: the first
    // window it frames shows it is ready.
    bool ready = false;
    // A probe window counts as managed once openbox sets its _NET_FRAME_EXTENTS. Up to 5 probes
    // are tried, and each is destroyed afterwards.
    for (int attempt = 0; attempt < 5 && !ready; ++attempt) {
      const xcb_window_t probe = client_->TitledWindow("pronto?");
      ready = WaitFor([&] { return !client_->Property(probe, "_NET_FRAME_EXTENTS").empty(); }, 2);
      Close(probe);
    }
    ASSERT_TRUE(ready) << "openbox does not manage windows";
    folder_ = std::make_unique<testing::TempFolder>("desktop-x11");
  }
  // Teardown runs in reverse order, so openbox and the client go before the X server they talk to.
  static void TearDownTestSuite() {
    folder_.reset();
    wm_.reset();
    client_.reset();
    display_.reset();
    server_.reset();
  }

  std::string runCapturing(const std::vector<std::string>& lines, bool& ok) {
    ::testing::internal::CaptureStdout();
    ok = run(lines);
    return ::testing::internal::GetCapturedStdout();
  }
  // A failing script stops the test and shows what it printed.
  void runOk(const std::vector<std::string>& lines) {
    bool ok = false;
    const std::string out = runCapturing(lines, ok);
    ASSERT_TRUE(ok) << out;
  }
  // A window of ours, in front and managed.
  static xcb_window_t FrontWindow(const std::string& title) {
    const xcb_window_t w = client_->TitledWindow(title);
    EXPECT_TRUE(WaitFor([&] {
      if (client_->Property(w, "_NET_FRAME_EXTENTS").empty()) return false;  // not managed yet
      if (client_->Active() != w) client_->Activate(w);
      return client_->Active() == w;
    })) << title << " did not come to the front";
    client_->Events(50);
    return w;
  }
  // Destroys the window directly instead of asking the window manager.
  static void Close(xcb_window_t w) {
    xcb_destroy_window(client_->conn_, w);
    xcb_flush(client_->conn_);
  }
  // xterm running `cat > file` with this title, in front.
  static std::unique_ptr<Program> CatInXterm(const std::string& title, const std::string& file) {
    // The UTF-8 locale and -u8 let xterm pass accented letters through. The file name travels as
    // $0, so the shell never parses it as text.
    auto xterm = std::make_unique<Program>(std::vector<std::string>{
        "env", "LC_ALL=C.UTF-8", "xterm", "-u8", "-T", title, "-e", "/bin/sh", "-c", "exec cat > \"$0\"", file});
    EXPECT_TRUE(WaitFor(
        [&] {
          // SessionControl may give no desktop yet. Each xterm with this title is asked to come
          // forward until one is active.
          DesktopControl* d = SessionControl();
          if (!d) return false;
          for (const DesktopWindow& w : d->Windows()) {
            if (w.title != title) continue;
            if (d->ActiveWindow() == w.id) return true;
            client_->Activate(w.id);
          }
          return false;
        },
        15))
        << "xterm did not come to the front";
    // Keys sent before the terminal is up are lost: a line "." is typed
    // until cat has written one.
    DesktopControl* d = SessionControl();
    EXPECT_TRUE(WaitFor(
        [&] {
          // A line "." is typed, with Return as keysym 0xff0d, every 300 ms until cat has written
          // something, which proves that keys reach it.
          if (!Read(file).empty()) return true;
          if (d) {
            d->TypeKeysym('.');
            d->PressKey(0xff0d, 0);
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          return !Read(file).empty();
        },
        15))
        << "cat did not start reading";
    return xterm;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // What cat wrote after the lines "." of CatInXterm.
  static std::string Typed(const std::string& path) {
    std::string text = Read(path);
    while (text.rfind(".\n", 0) == 0) text.erase(0, 2);
    return text;
  }

  // Shared by every test in the suite and created once in SetUpTestSuite.
  inline static std::unique_ptr<XServer> server_;
  inline static std::unique_ptr<testing::ScopedEnv> display_;
  inline static std::unique_ptr<Client> client_;
  inline static std::unique_ptr<Program> wm_;
  inline static std::unique_ptr<testing::TempFolder> folder_;
};

// A plain DIGITA and a DIGITA ending with "&" both press Enter. After a trailing comma there is no
// Enter, so "dois", "três" and the next text run together on one line. CTRL+D on the empty line
// ends cat.
TEST_F(DesktopX11Test, DigitaTypesIntoXtermAccentedLettersIncluded) {
  const std::string file = *folder_ / "digita.txt";
  auto xterm = CatInXterm("Terminal de teste", file);
  // "&" right after an item still ends with Enter; after a comma it does not.
  runOk({"DIGITA 'Olá, ação: ÇÃO ü!' &", "DIGITA 'dois', 'três' , &", "DIGITA 'Ñ~^`{|}'", "ACIONA 'CTRL+D'"});
  // cat ends only on the final CTRL+D, which also closes the file before it is read.
  ASSERT_TRUE(xterm->Ended(10)) << "cat did not end";
  EXPECT_EQ(Typed(file), "Olá, ação: ÇÃO ü!\ndoistrêsÑ~^`{|}\n");
}

// "apagar isto" is typed without Enter, so CTRL+U erases all of it. "a" and "B" are typed as
// themselves, and ENTER ends the line "ab".
TEST_F(DesktopX11Test, AcionaPressesCtrlCombinationsAndSingleCharacters) {
  const std::string file = *folder_ / "aciona.txt";
  auto xterm = CatInXterm("Terminal de teclas", file);
  // Ctrl+U drops the line typed so far; "a" alone is typed as itself.
  runOk({"DIGITA 'apagar isto' , &", "ACIONA 'CTRL+U'", "ACIONA 'a'", "ACIONA 'B'", "ACIONA 'ENTER'",
         "ACIONA 'CTRL+D'"});
  ASSERT_TRUE(xterm->Ended(10)) << "cat did not end";
  EXPECT_EQ(Typed(file), "ab\n");
}

TEST_F(DesktopX11Test, ClicksLandWhereTheScriptSaid) {
  const xcb_window_t w = FrontWindow("Janela de cliques");
  const auto [ox, oy] = client_->Origin(w);
  const std::vector<uint32_t> frame = client_->Property(w, "_NET_FRAME_EXTENTS");
  ASSERT_EQ(frame.size(), 4u);
  // EWMH frame extents are ordered left, right, top, bottom, so element 2 is the title bar height
  // above the window.
  const int top = static_cast<int>(frame[2]);
  // A plain CLICA takes points relative to the active window's frame, while TELA takes screen
  // points, which is why the window origin is added. DIREITA is button 3, and DUPLO gives two
  // presses at the same point.
  runOk({"CLICA 30 " + std::to_string(top + 40), "CLICA DIREITA TELA " + std::to_string(ox + 10) + ", " +
                                                     std::to_string(oy + 15),
         "CLICA DUPLO TELA " + std::to_string(ox + 200) + " " + std::to_string(oy + 100),
         "MOUSE CLICA TELA " + std::to_string(ox + 5) + " " + std::to_string(oy + 6)});
  const Client::Seen seen = client_->Events(500);
  // Window points start 4 pixels below the frame's top edge.
  const std::vector<std::tuple<int, int, int>> expected = {
      {1, 30, 44}, {3, 10, 15}, {1, 200, 100}, {1, 200, 100}, {1, 5, 6}};
  EXPECT_EQ(seen.presses, expected);
  Close(w);
}

// MOUSE CAPTURA without TELA gives a point that MOUSE accepts back, so returning to $A $B restores
// (123,234). CLICA NULO only moves the pointer, which the empty press list shows.
TEST_F(DesktopX11Test, MouseCapturaGivesBackThePointWhereMouseWent) {
  const xcb_window_t w = FrontWindow("Janela do ponteiro");
  runOk({"MOUSE TELA 123 234", "MOUSE CAPTURA TELA $X $Y", "MOUSE CAPTURA $A $B", "MOUSE 0 0", "MOUSE $A $B",
         "MOUSE CAPTURA TELA $X2, $Y2", "CLICA NULO TELA 7 8", "RATO CAPTURA TELA $X3 $Y3"});
  EXPECT_EQ(var("[$X, $Y, $X2, $Y2, $X3, $Y3]"), "[123, 234, 123, 234, 7, 8]");
  EXPECT_TRUE(client_->Events(100).presses.empty());
  Close(w);
}

// Matching ignores letter case here: lowercase patterns find mixed-case titles. A successful
// command leaves CHECA at 0.
TEST_F(DesktopX11Test, JanelaFindsWindowsByTitleAndChangesTheirState) {
  const xcb_window_t notes = FrontWindow("Sem título - Bloco de notas");
  const xcb_window_t other = FrontWindow("Outra janela");
  runOk({"JANELA MINIMIZA 'bloco de notas*'", "CHECA $S"});
  EXPECT_EQ(var("$S"), "0");
  EXPECT_TRUE(WaitFor([&] { return client_->HasState(notes, "_NET_WM_STATE_HIDDEN"); }));
  EXPECT_FALSE(client_->HasState(other, "_NET_WM_STATE_HIDDEN"));

  runOk({"JANELA NORMAL '*SEM TÍTULO'"});
  EXPECT_TRUE(WaitFor([&] { return !client_->HasState(notes, "_NET_WM_STATE_HIDDEN") && client_->Active() == notes; }));

  runOk({"JANELA MAXIMIZA 'outra'"});
  EXPECT_TRUE(WaitFor([&] {
    return client_->HasState(other, "_NET_WM_STATE_MAXIMIZED_VERT") &&
           client_->HasState(other, "_NET_WM_STATE_MAXIMIZED_HORZ") && client_->Active() == other;
  }));
  runOk({"JANELA NORMAL 'outra'"});
  EXPECT_TRUE(WaitFor([&] { return !client_->HasState(other, "_NET_WM_STATE_MAXIMIZED_VERT"); }));

  // When no window matches, the script still succeeds and CHECA gives 1. An unknown option,
  // however, makes the script fail.
  runOk({"JANELA NORMAL 'nenhuma janela assim'", "CHECA $S"});
  EXPECT_EQ(var("$S"), "1");
  bool ok = true;
  const std::string out = runCapturing({"JANELA ESCONDE 'outra'"}, ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(out.find("Opção inválida para o comando JANELA: ESCONDE"), std::string::npos) << out;

  // Both options give the title of the active window, which is the window maximised and restored
  // last.
  runOk({"CAPTURA TITULO $T", "CAPTURA ATIVA $T2"});
  EXPECT_EQ(var("$T"), "Outra janela");
  EXPECT_EQ(var("$T2"), "Outra janela");

  // Earlier events are drained so that exactly one client message can be counted for FECHA.
  client_->Events(50);
  // FECHA only sends WM_DELETE_WINDOW, and the window stays until the test destroys it.
  runOk({"JANELA FECHA 'de notas'"});
  const Client::Seen seen = client_->Events(500);
  ASSERT_EQ(seen.messages.size(), 1u) << "no WM_DELETE_WINDOW came";
  EXPECT_EQ(seen.messages[0], client_->Atom("WM_DELETE_WINDOW"));
  Close(notes);
  Close(other);
}

// xclip is read up to 5 times, since the text may not be served at once. An empty TRANSFERE DE
// makes TRANSFERE PARA give a single space.
TEST_F(DesktopX11Test, TransfereSharesTheClipboardWithXclip) {
  runOk({"TRANSFERE DE 'de cá: ação'"});
  std::string out;
  for (int attempt = 0; attempt < 5 && out.empty(); ++attempt) {
    FILE* f = popen("xclip -o -selection clipboard 2>/dev/null", "r");
    ASSERT_NE(f, nullptr);
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
  }
  EXPECT_EQ(out, "de cá: ação");
  runOk({"TRANSFERE DE ''", "TRANSFERE PARA $VAZIO"});
  EXPECT_EQ(var("$VAZIO"), " ");

  const std::string path = *folder_ / "xclip_in.txt";
  std::ofstream(path, std::ios::binary) << "de lá: pão\nsegunda";
  // xclip serves the file from the background. The script is retried until the text arrives, with
  // its newline read back as CR LF.
  ASSERT_EQ(std::system(("xclip -selection clipboard -i " + path + " 2>/dev/null").c_str()), 0);
  EXPECT_TRUE(WaitFor([&] {
    runOk({"TRANSFERE PARA $T"});
    return var("$T") == "de lá: pão\r\nsegunda";
  }));
}

}  // namespace
}  // namespace zentril
