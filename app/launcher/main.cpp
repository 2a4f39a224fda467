// tramelastart: starts zentril on the chat script of the installation
// folder and ends at once, without waiting for it and without a word
// (a failed start is not reported).
//
// The interpreter is the zentril beside this program's own file, never
// one found along PATH: the launcher belongs to its installation, and a
// test stands a recorder in for it by copying the launcher into a folder
// of its own. zentril is a console program: on a desktop it gets a
// terminal window of its own (the system's x-terminal-emulator, "-e" and
// the command as separate arguments); without one it shares the
// launcher's terminal.
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"

int main() {
  using namespace zentril;
  // "c:\orvane" is the working folder; the script's name goes to the
  // interpreter as written, and the interpreter maps it as every path.
  std::vector<std::string> argv{ProgramFolder() + "/zentril", "C:/orvane/tramela.pro"};
  if (HaveDisplay()) argv.insert(argv.begin(), {"x-terminal-emulator", "-e"});
  SpawnDetached(argv, InstallRoot(), ChildStreams::Inherit);
  return 0;
}
