// Shared set-up of the fuzz targets: a scratch folder per process, and
// for the interpreter targets a silent console whose end of input throws
// back to the run, every path a script names kept in the scratch folder,
// a clock that never makes a run wait, and a bounded number of lines per
// run.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "commands/table.h"
#include "console/crt.h"
#include "engine/script.h"
#include "engine/symtab.h"
#include "fuzz_scratch.h"
#include "tests/common/temp_folder.h"
#include "tests/unit/platform/fake_clock.h"

namespace zentril {

inline void fuzzInputEnded() { throw ScriptException("fim da entrada"); }

// One input's run: inside the scratch folder while it lasts, back in the
// folder the fuzzer started in afterwards, where libFuzzer reads the next
// input of a corpus named by a relative path (a script's DIR TROCA moves
// the process too).
class FuzzRun {
 public:
  explicit FuzzRun(const std::filesystem::path& scratch) : home_(std::filesystem::current_path()) {
    std::filesystem::current_path(scratch);
  }
  ~FuzzRun() {
    std::error_code ignored;
    std::filesystem::current_path(home_, ignored);
  }
  FuzzRun(const FuzzRun&) = delete;
  FuzzRun& operator=(const FuzzRun&) = delete;

 private:
  std::filesystem::path home_;
};

[[nodiscard]] inline FuzzRun fuzzSetUp() {
  static const testing::TempFolder scratch(fuzzScratchTag("script"));
  // Time passes only when something waits, and then at once: an ESPERA 15
  // or a spoken message costs nothing, and a script that waits is still
  // followed through every branch its time-outs take.
  static FakeClock clock;
  static const bool ready = [] {
    setenv("ZENTRIL_PATH_JAIL", scratch.path().c_str(), 1);
    setenv("ZENTRIL_CONSOLE", "plain", 1);
    setenv("ZENTRIL_AUDIO", "null", 1);
    unsetenv("ZENTRIL_SPEECH_LOG");
    unsetenv("ZENTRIL_SCREEN_DUMP");
    // Keys come from an empty input; what the console shows is dropped.
    const int nul = open("/dev/null", O_RDWR);
    dup2(nul, 0);
    dup2(nul, 1);
    close(nul);
    SetInputEndHandler(fuzzInputEnded);
    return true;
  }();
  (void)ready;
  symClear();
  registerCommands();
  resetRuntime();
  return FuzzRun(scratch.path());
}

}  // namespace zentril
