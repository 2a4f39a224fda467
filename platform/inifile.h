// Our reader of initialisation files, with the rules of the Windows
// functions the family's settings file was written for: "[section]" lines,
// "key=value" lines, ";" comment lines, sections and keys matched without
// regard to case, blanks around keys and values dropped, a value wrapped
// in matching quotes unwrapped, the first of repeated keys wins. Lines end
// with LF or CR LF. The file is decoded as every text file is
// (DecodeTextFile): UTF-8 from a Linux editor or Windows-1252.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zentril {

class IniFile {
 public:
  static constexpr size_t kValueMax = 255;

  static IniFile Parse(std::string_view text);
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;

 private:
  // Key: folded section + '\n' + folded key.
  std::unordered_map<std::string, std::string> values_;
};

}  // namespace zentril
