// The scratch folder of a fuzz process: named after the process, so that
// the folders of processes that are gone can be told and swept away.
#pragma once

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace zentril {

// The tag of a scratch folder named after the process,
// zentril-fuzz-<tag>-<pid>-XXXXXX. libFuzzer leaves by _Exit on a crash or
// a time-out, so the folder's own clean-up never runs then: the folders of
// every target's processes that are gone are swept away when the next
// one starts.
inline std::string fuzzScratchTag(const std::string& tag) {
  namespace fs = std::filesystem;
  const std::string prefix = "zentril-fuzz-";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // The process number sits between the last two dashes (mkdtemp's
    // letters have none).
    const size_t last = name.rfind('-');
    const size_t before = last == std::string::npos || last == 0 ? std::string::npos : name.rfind('-', last - 1);
    if (before == std::string::npos || before < prefix.size()) continue;
    const long pid = std::strtol(name.c_str() + before + 1, nullptr, 10);
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ec);
  }
  return "fuzz-" + tag + "-" + std::to_string(::getpid());
}

}  // namespace zentril
