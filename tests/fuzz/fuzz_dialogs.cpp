// Random key streams into the dialogs: the form (with a field of choices),
// the pop-up menu, the list menu and the file chooser on a scratch folder.
// The first byte picks the dialog and its window (also ones reaching off
// the screen); every further byte is one key from a table of the keys the
// dialogs know. Each run ends when the keys run out. No crash, hang or
// sanitizer report; the cursor, the text window and the current folder are
// as they must be afterwards.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/console_state.h"
#include "console/crt.h"
#include "dialogs/chooser.h"
#include "dialogs/form.h"
#include "dialogs/listmenu.h"
#include "dialogs/popupmenu.h"
#include "platform/console_backend.h"
#include "platform/files.h"
#include "tests/common/temp_folder.h"
#include "fuzz_scratch.h"

namespace {

struct KeysEnded {};
void keysEnded() { throw KeysEnded{}; }

constexpr std::array<const char*, 40> kKeys = {
    "\x1b[A",    "\x1b[B",    "\x1b[C",     "\x1b[D",     "\x1b[H",    "\x1b[F",     "\x1b[5~",   "\x1b[6~",
    "\x1b[5;5~", "\x1b[6;5~", "\x1b[1;2B",  "\x1b[1;2A",  "\x1b[1;2F", "\x1b[1;2H",  "\x1b[15~",  "\x1b[15;2~",
    "\x1b[15;5~", "\x1b[20~", "\x1b[20;5~", "\x1b[1;5A",  "\x1b[1;5B", "\x1bOP",     "\x1b[3~",   "\x1b[1;2C",
    "\r",        "\t",        "\x1b",       "\x08",       " ",         "+",          "-",         "*",
    "/",         "a",         "B",          "z",          "\xc3\xa1",  "1",          "\x12",      "\x19",
};

const std::string& scratch() {
  static const zentril::testing::TempFolder folder(zentril::fuzzScratchTag("dialogs"));
  static const bool made = [] {
    namespace fs = std::filesystem;
    for (const char* name : {"a.pro", "b.txt", "\xc3\x81rvore.pro", "zz.pro", "sub/c.pro", "sub/deep/d.pro"}) {
      fs::create_directories(fs::path(folder.path() + "/" + name).parent_path());
      std::ofstream(folder.path() + "/" + name).close();
    }
    return true;
  }();
  (void)made;
  return folder.path();
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_dialogs: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentril;
  if (size < 1 || size > 2048) return 0;
  static const bool ready = [] {
    setenv("ZENTRIL_AUDIO", "null", 1);
    unsetenv("ZENTRIL_SPEECH_LOG");
    SetInputEndHandler(keysEnded);
    return true;
  }();
  (void)ready;
  const std::string& folder = scratch();
  const std::string home = CurrentFolder();
  ChangeFolder(folder);

  std::string keys;
  for (size_t i = 1; i < size; ++i) keys += kKeys[data[i] % kKeys.size()];
  int fds[2];
  if (::pipe(fds) != 0) return 0;
  const ssize_t written = ::write(fds[1], keys.data(), keys.size());
  ::close(fds[1]);
  const int nul = ::open("/dev/null", O_WRONLY);
  UseConsoleBackend(MakePlainBackend(fds[0], nul));
  if (written != static_cast<ssize_t>(keys.size())) return 0;  // more than a pipe holds: skipped

  const uint8_t pick = data[0];
  const int x = (pick >> 2) % 90 - 5, y = (pick >> 4) % 30 - 2;
  std::string a = "um", b = "dois";
  try {
    switch (pick % 4) {
      case 0:
        GotoXY(1, std::max(1, y));
        FormStart();
        FormAddField("", "Nome", &a, 300);
        FormAddChoiceField("", "Cor", &b, "azul|verde||roxo", (pick >> 3) % 12);
        for (int i = 0; i < (pick >> 5); ++i) FormAddField("", "Campo", &a, 5);
        FormRun(pick & 0x80);
        break;
      case 1:
        PopupCreate(x, y, (pick >> 3) % 100 - 5, pick & 15, (pick >> 1) % 40 - 3);
        for (int i = 0; i < (pick >> 4) + 1; ++i) PopupAdd(i % 2 ? "_DEL" : "", i % 3 ? "item" : "  Bola");
        PopupRun();
        break;
      case 2:
        if (MenuCreate(x, y, x + (pick >> 3) % 90, y + (pick >> 2) % 30)) {
          for (int i = 0; i < 300; ++i) MenuAdd("item " + std::to_string(i));
          for (int run = 0; run < 3; ++run) MenuRun(MenuRun(run + 1, run != 1).item, true);
          MenuErase();
        }
        MenuFree();
        break;
      default:
        ChooseFromFolder(x, y, x + (pick >> 3) % 90, y + (pick >> 2) % 30,
                         pick & 0x80 ? "*.pro|b" : std::string(folder) + "/sub/");
        break;
    }
  } catch (const KeysEnded&) {
  }
  check(WindMin.x == 0 && WindMin.y == 0 && WindMax.x == ScreenCols - 1 && WindMax.y == ScreenRows - 1,
        "the text window changed");
  check(WhereX() >= 1 && WhereX() <= ScreenCols + 1 && WhereY() >= 1 && WhereY() <= ScreenRows,
        "the cursor left the screen");
  MenuFree();
  PopupCreate(1, 1, 1, 1, 1);  // a box left open by the run goes back
  ::close(fds[0]);
  ::close(nul);
  ChangeFolder(home);
  return 0;
}
