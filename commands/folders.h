// Folder listings for BUSCA and DIRETORIO. A Linux folder has no Windows
// attribute bits, so each entry is given the ones its kind stands for:
// folder 16, regular file 32 (the archive bit every written file carries),
// other kinds 4 (system), plus 2 (hidden) for a name that starts with ".".
// Entries come sorted by name, ignoring case, with "." and ".." first, so a
// script sees the same order on every run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zentril {

namespace attr {
constexpr uint8_t Hidden = 2, System = 4, Folder = 16, Archive = 32, All = 63;
}

struct FolderEntry {
  std::string name;  // Windows-1252
  uint8_t attributes = 0;
};

// The entries of a mapped (Linux) folder, "." and ".." included; empty when
// it cannot be read.
std::vector<FolderEntry> ListFolder(const std::string& mappedFolder);

// Windows wildcard match, ignoring case: "*" any run, "?" one character,
// and a final ".*" also matches a name without an extension ("*.*" is
// every name).
bool WildcardMatch(std::string_view pattern, std::string_view name);

// A script's search pattern split into the mapped folder to list and the
// wildcard for the names in it ("c:\orvane\*.txt", "*.pro").
void SplitSearchPattern(std::string_view pattern, std::string& mappedFolder, std::string& wildcard);

// A Linux file name as the Windows-1252 text scripts see.
std::string NameForScript(std::string_view linuxName);

}  // namespace zentril
