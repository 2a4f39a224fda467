// Any bytes as an abbreviation file, a diphone file and a text to speak:
// normalisation, tokens, patterns, phonemes and MBROLA lines, with the
// shipped rules and prosody.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tts/belora_durations.h"
#include "tts/belora_lts.h"
#include "tts/belora_normalize.h"
#include "tts/belora_prosody.h"

namespace {

void LoadShipped() {
  using namespace zentril;
  const char* root = std::getenv("NAVORE_ROOT");
  std::string dir = std::string(root ? root : ZENTRIL_SOURCE_DIR "/data") + "/belora/";
  ProsSetMessageHandler([](const std::string&) {});
  LtsLoadRules(dir + "portug.nrl");
  LtsLoadExceptions(dir + "portug.exc");
  ProsLoad(dir + "portug.pro");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentril;
  static bool loaded = (LoadShipped(), true);
  (void)loaded;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  NormLoadAbbreviationText(text);
  DurLoadDiphoneText(text);
  std::string normalised = NormNormalize(text);
  auto phonemes = LtsBuildPhonemeList(ProsAssignPatterns(ProsTokenize(normalised)));
  DurTotalMilliseconds(DurMakeMbrolaLines(phonemes, 0.8, 1.0));
  return 0;
}
