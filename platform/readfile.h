// Reading a whole file at once, and splitting a text into lines. Data files
// and scripts are small enough to hold in memory; bytes are kept as they
// are (Windows-1252 or UTF-8 is the caller's business).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentril {

// The most a whole-file read takes: more than any script or data file, and
// a file that grows without end while it is read stops here.
inline constexpr size_t kMaxFileBytes = size_t{1} << 30;

// The file's bytes; nullopt when it cannot be opened or read, is not a
// regular file (a device such as /dev/zero would never end, a FIFO would
// wait for a writer) or holds more than maxBytes.
std::optional<std::string> ReadFileBytes(const std::string& path, size_t maxBytes = kMaxFileBytes);

// Lines end at CR LF, LF or a CR alone (what old editors on other systems
// write). A last line without an end counts, but nothing after a final line
// end does: "a\nb", "a\nb\n", "a\rb\r" and "a\r\nb\r" are all {"a", "b"},
// "" is {}, "\n" is {""}, "a\r\rb" is {"a", "", "b"}.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace zentril
