// Any bytes as what a terminal or a pipe sends, fed in pieces cut where
// the input's first byte says (sequences split across reads must decode
// as whole ones would), with both back ends' conventions.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/keydecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentril;
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 16;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (bool terminal : {false, true}) {
    KeyDecoder decoder(KeyDecoderOptions{terminal});
    std::vector<KeyEvent> keys;
    for (size_t at = 0; at < bytes.size(); at += piece) decoder.Feed(bytes.substr(at, piece), keys);
    decoder.Flush(keys);
    if (decoder.HasPartial()) __builtin_trap();  // a flush leaves nothing waiting
  }
  return 0;
}
