// Any bytes as a letter-to-sound rule file and as an exception file; the
// loaded tables then convert a few words and the input's own bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tts/belora_lts.h"
#include "tts/belora_prosody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentril;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  LtsLoadRuleText(text);
  LtsLoadExceptionText(text);
  std::vector<std::string> words = {"CASA", "QUEIJO", "A", "", std::string(text.substr(0, 64))};
  for (std::string word : words) {
    LtsLookupException(word);
    std::vector<std::string> list;
    LtsConvertWord(word, ProsStressPosition(word), list);
  }
  LtsBuildPhonemeList({"555|", "531|" + std::string(text.substr(0, 32)), "555|,", "555|"});
  LtsFreeRules();
  return 0;
}
