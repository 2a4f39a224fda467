// Any bytes as a script file: decoded (UTF-8 or Windows-1252, a leading
// byte-order mark), split at every kind of line end, checked for its
// structure (IMPORTA included) and freed, without running it.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "engine/checker.h"
#include "engine/script.h"
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentril;
  if (size > 65536) return 0;
  const FuzzRun run = fuzzSetUp();
  std::ofstream("carrega.pro", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    const int32_t slot = loadScriptFile("carrega.pro");
    if (validSlot(slot)) {
      (void)checkScript(slot);
      freeScript(slot);
    }
  } catch (const ScriptException&) {
  }
  return 0;
}
