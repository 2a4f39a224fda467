// Arbitrary bytes through the JSON reader (the same path as LE JSON from a
// file and CONTEUDO with JSON).
#include <cstddef>
#include <cstdint>

#include "engine/json.h"
#include "engine/values.h"
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentril;
  if (size > 65536) return 0;
  const FuzzRun run = fuzzSetUp();
  size_t at = 0;
  Operand e;
  stepBudget = 5000;  // the text may call functions
  try {
    readJsonFrom([&]() -> uint8_t { return at < size ? data[at++] : 0; }, false, e);
  } catch (const ScriptException&) {
  }
  stepBudget = -1;
  (void)exprToText(e);
  return 0;
}
