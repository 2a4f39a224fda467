// The interpreter driver: start-up, run mode, interactive mode.
//
// Layer: app/ is the top. It may use every folder below (commands/,
// engine/, console/, speech/, platform/); nothing includes app/. The
// program's entry points live here and only here.
#pragma once

#include <string>
#include <vector>

namespace zentril {

// Runs the program with its arguments (only the first, the script name with
// an optional "@label", is read). Ends the process through DoneConsole.
[[noreturn]] int runDriver(const std::vector<std::string>& args);

// Shows fixed message n followed by lineEnds line ends, and speaks it.
void showMessage(int n, int lineEnds);

std::string versionText();

}  // namespace zentril
