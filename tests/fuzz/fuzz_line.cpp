// Arbitrary bytes as a script: checked and run, then each of its first
// lines typed in interactive mode. Every input must end in the
// interpreter's own messages: no crash, hang or sanitizer report.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/script.h"
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentril;
  if (size > 16384) return 0;
  const FuzzRun run = fuzzSetUp();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size() && lines.size() < 200) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  // Enough lines to go round loops; few enough that a loop saying a
  // message on every pass (each one spoken) ends quickly.
  stepBudget = 1000;
  runScriptLines(lines);
  for (size_t i = 0; i < lines.size() && i < 20; ++i) {
    stepBudget = 200;
    execInteractiveSafe(lines[i]);
  }
  stepBudget = -1;
  return 0;
}
