// Any bytes as the user's settings file: parsed on its own, then read
// through the two layers with the folder shorthands expanded, for keys the
// program reads at start-up and for the input's own first line as a key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/inifile.h"
#include "platform/settings.h"
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentril;
  if (size > 65536) return 0;
  static const testing::TempFolder scratch(fuzzScratchTag("settings"));
  static const std::string file = scratch / "Navore.ini";
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const IniFile ini = IniFile::Parse(text);
  (void)ini.Find("ZENTRIL", "PGMNAVORE");

  std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(size));
  setenv("NAVORE_INI", file.c_str(), 1);
  ReloadSettings();
  for (const char* key : {"PGMNAVORE", "DIRSOM", "DIRFALA", "CODIFICACAO", "TIPOSAPI", "VOZ"}) {
    (void)GetSetting("NAVORE", key);
    (void)GetSetting("ZENTRIL", key);
    (void)GetSetting("SERVFALA", key);
  }
  const std::string_view firstLine = text.substr(0, text.find('\n'));
  (void)GetSetting(firstLine.substr(0, 32), firstLine.substr(firstLine.size() / 2, 32));
  return 0;
}
