// Any bytes as the translator's rule file and exception file; the loaded
// tables then translate a few words and the input's own bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tts/difone_units.h"
#include "tts/translator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentril;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  DiphoneRulesLoadText(text);
  DiphoneExceptionsLoadText(text);
  for (std::string_view words : {std::string_view("casa carros p\xE3o CPF"), text.substr(0, 256)})
    DiphoneUnitNames(WordsToDiphones(words));
  DiphoneRulesFree();
  DiphoneExceptionsFree();
  return 0;
}
