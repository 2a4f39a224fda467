// The paragraph editor's files: saving lines as a text file (the drafts of
// F2, the blocks of Ctrl+B G) and reading one as lines (Ctrl+B L). Names
// are the user's, mapped as scripts' names are.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zentril {

// Writes the lines with CR LF in the encoding of [ZENTRIL] CODIFICACAO
// (UTF-8 unless it names Windows-1252). The file is replaced only when all
// of it was written: a full disk leaves the old one whole.
bool SaveTextLines(const std::string& name, const std::vector<std::string>& lines);

// The file's lines as Windows-1252 text (UTF-8 or Windows-1252 on disk),
// leading tabs expanded; nothing when it cannot be read.
std::optional<std::vector<std::string>> ReadTextLines(const std::string& name);

}  // namespace zentril
