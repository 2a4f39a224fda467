// Shared set-up of the interpreter fuzz targets: a silent console whose
// end of input throws back to the run, every path a script names kept in
// a scratch folder, and a bounded number of lines per run.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "commands/table.h"
#include "console/crt.h"
#include "engine/script.h"
#include "engine/symtab.h"

namespace zentril {

inline void fuzzInputEnded() { throw ScriptException("fim da entrada"); }

inline void fuzzSetUp() {
  static const bool ready = [] {
    namespace fs = std::filesystem;
    const fs::path scratch = fs::temp_directory_path() / ("zentril-fuzz-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    fs::current_path(scratch);
    setenv("ZENTRIL_PATH_JAIL", scratch.c_str(), 1);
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
}

}  // namespace zentril
