// Any bytes as a prosody file; a loaded file then gives tokens, patterns
// and MBROLA lines for a short text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tts/belora_durations.h"
#include "tts/belora_lts.h"
#include "tts/belora_prosody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentril;
  ProsSetMessageHandler([](const std::string&) {});
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (ProsLoadText(text)) {
    auto patterns = ProsAssignPatterns(ProsTokenize("Ele viu a casa, e eu? Sim... ok!"));
    DurMakeMbrolaLines(LtsBuildPhonemeList(patterns), 0.6, 2.0);
  }
  return 0;
}
