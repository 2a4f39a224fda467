// Any bytes as a diphone bank index, and as a diphone text walked into
// units that are then looked up in that index.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tts/difone_bank.h"
#include "tts/difone_units.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentril;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto index = ParseDiphoneIndex(bytes);
  for (bool pauses : {true, false})
    DiphoneWalk(bytes, pauses, [&](const DiphoneEvent& e) {
      if (e.kind == DiphoneEvent::Kind::Unit) FindDiphone(index, e.name);
    });
  return 0;
}
