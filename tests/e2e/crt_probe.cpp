// A small program that drives the console for the terminal tests: it
// writes coloured text, edits a line with EditLine, then shows the codes of
// the keys it reads until Esc. With PROBE_PID_FILE set it writes its
// process id there first (the crash test signals it).
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "console/crt.h"
#include "console/lineinput.h"
#include "speech/speech.h"

using namespace zentril;

int main() {
  if (const char* pidFile = std::getenv("PROBE_PID_FILE")) std::ofstream(pidFile) << ::getpid() << "\n";
  InitConsole();
  SetConsoleTitle("  crt probe  ");
  TextColor(14);
  TextBackground(1);
  WriteBuf("zentril probe");
  TextColor(15);
  TextBackground(0);
  WriteBuf("\r\nready\r\n> ");
  std::string text;
  const uint8_t code = EditLine(text, 3, 3, 60, true);
  GotoXY(1, 4);
  WriteBuf("edited:[" + text + "] code " + std::to_string(code));
  while (true) {
    uint8_t k = ReadKey();
    std::string shown = "key: " + std::to_string(k);
    if (k == 0) shown += " " + std::to_string(ReadKey());
    GotoXY(1, 6);
    ClrEol();
    WriteBuf(shown);
    if (k == key::Esc) break;
  }
  SetExitStatus(0);
  DoneConsole();
}
