/*
 * Saves and reads the paragraph editor's text files through the platform's path, file and encoding
 * helpers. SaveTextLines builds the whole file in memory, CR LF after every line, and reserves,
 * writes and closes the replacement in that order. ReadTextLines decodes the bytes, splits them
 * into lines and expands each line's leading tabs.
 */
#include "dialogs/editor_files.h"

#include "dialogs/editor_text.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/readfile.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace zentril {

namespace {

bool WritesWindows1252() {
  // The setting is upper-cased first, so "cp1252" or "ansi" match as well.
  const std::string v = UpCaseAccented(GetSetting("ZENTRIL", "CODIFICACAO"));
  for (const char* name : {"WINDOWS-1252", "WINDOWS1252", "1252", "CP1252", "ANSI"})
    if (v == name) return true;
  return false;
}

}  // namespace

bool SaveTextLines(const std::string& name, const std::vector<std::string>& lines) {
  const std::string path = MapPath(name);
  // A name that maps to nothing or to a directory is refused before any file is opened.
  if (path.empty() || DirectoryExists(path)) return false;
  std::unique_ptr<OutputFile> out = OutputFile::Replace(path, 0666, false);
  if (!out) return false;
  const bool ansi = WritesWindows1252();
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += ansi ? line : Cp1252ToUtf8(line);
    bytes += "\r\n";
  }
  // The steps short-circuit: a failed Reserve skips Write and Close and the result is false.
  return out->Reserve(bytes.size()) && out->Write(bytes) && out->Close();
}

std::optional<std::vector<std::string>> ReadTextLines(const std::string& name) {
  const std::string path = MapPath(name);
  if (path.empty()) return std::nullopt;
  const std::optional<std::string> bytes = ReadFileBytes(path);
  if (!bytes) return std::nullopt;
  std::vector<std::string> lines = SplitLines(DecodeTextFile(*bytes));
  for (std::string& line : lines) line = ExpandLeadingTabs(line);
  return lines;
}

}  // namespace zentril
