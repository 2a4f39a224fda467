/*
 * Parse decodes the text, splits it into lines and stores each key=value line under its section
 * and key, both trimmed and case-folded by MakeKey. Find folds its arguments the same way, so
 * lookups match without regard to case or surrounding blanks.
 */
#include "platform/inifile.h"

#include "platform/text.h"

namespace zentril {
namespace {

std::string_view Trim(std::string_view s) {
  // '\r' is among the blanks, so a CR LF line loses its CR here.
  const char* blanks = " \t\r\f\v";
  const size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

std::string Fold(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(Cp1252Upper(static_cast<unsigned char>(c)));
  return out;
}

std::string MakeKey(std::string_view section, std::string_view key) {
  // Parse splits lines on '\n', so no section or key holds one, and joining with it keeps
  // ("a","bc") apart from ("ab","c").
  return Fold(Trim(section)) + '\n' + Fold(Trim(key));
}

}  // namespace

IniFile IniFile::Parse(std::string_view raw) {
  IniFile ini;
  const std::string decoded = DecodeTextFile(raw);
  raw = decoded;
  std::string section;
  bool inSection = false;
  size_t pos = 0;
  while (pos < raw.size()) {
    size_t end = raw.find('\n', pos);
    if (end == std::string_view::npos) end = raw.size();
    const std::string_view line = Trim(raw.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // Text after ']' is ignored and a missing ']' takes the rest: "[Main] x" and "[Main" both
      // give "Main".
      section = std::string(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
      inSection = true;
      continue;
    }
    const size_t eq = line.find('=');
    // Key lines before the first section line are dropped.
    if (!inSection || eq == std::string_view::npos) continue;
    std::string_view value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (value.size() > kValueMax) value = value.substr(0, kValueMax);
    // emplace leaves an existing key untouched, so the first of repeated keys wins.
    ini.values_.emplace(MakeKey(section, line.substr(0, eq)), std::string(value));
  }
  return ini;
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
  const auto it = values_.find(MakeKey(section, key));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

}  // namespace zentril
