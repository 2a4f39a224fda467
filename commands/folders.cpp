/*
 * Builds the listings and wildcard tests that BUSCA and DIRETORIO use. ListFolder reads names from
 * FolderNames, converts each with NameForScript, gives it bits from attributesOf and sorts the
 * result. SplitSearchPattern turns a script pattern into a mapped folder and a wildcard, which
 * WildcardMatch tests against those names.
 */
#include "commands/folders.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace zentril {

namespace {

uint8_t attributesOf(const std::string& folder, const std::string& linuxName) {
  if (linuxName == "." || linuxName == "..") return attr::Folder;
  // Only a leading dot marks a name hidden; the kind is read from the full path under the listed
  // folder.
  uint8_t a = linuxName[0] == '.' ? attr::Hidden : 0;
  switch (KindOf(folder + "/" + linuxName)) {
    case EntryKind::Folder: return static_cast<uint8_t>(a | attr::Folder);
    case EntryKind::Regular: return static_cast<uint8_t>(a | attr::Archive);
    case EntryKind::Missing:
    case EntryKind::Other: break;
  }
  // A path that is gone by the time it is examined, or is of another kind, falls through to
  // System.
  return static_cast<uint8_t>(a | attr::System);
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(Cp1252Upper(static_cast<unsigned char>(c)));
  return out;
}

int rank(const std::string& name) { return name == "." ? 0 : (name == ".." ? 1 : 2); }

}  // namespace

std::string NameForScript(std::string_view linuxName) {
  return IsValidUtf8(linuxName) ? Utf8ToCp1252(linuxName) : std::string(linuxName);
}

std::vector<FolderEntry> ListFolder(const std::string& mappedFolder) {
  std::vector<FolderEntry> entries;
  const std::string folder = mappedFolder.empty() ? std::string(".") : mappedFolder;
  for (const std::string& linuxName : FolderNames(folder))
    entries.push_back({NameForScript(linuxName), attributesOf(folder, linuxName)});
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
    if (rank(a.name) != rank(b.name)) return rank(a.name) < rank(b.name);
    // Names equal in upper case fall back to a byte comparison, so "A.TXT" sorts before "a.txt"
    // and both before "b.txt".
    const std::string ua = upper(a.name), ub = upper(b.name);
    return ua != ub ? ua < ub : a.name < b.name;
  });
  return entries;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // A name without a dot is retried against the pattern minus ".*": "*.*" against "README" tests
  // "*", which matches.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos &&
      WildcardMatch(pattern.substr(0, pattern.size() - 2), name))
    return true;
  // Greedy match with one remembered star: linear in practice, never
  // exponential.
  const std::string p = upper(pattern), n = upper(name);
  size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

void SplitSearchPattern(std::string_view pattern, std::string& mappedFolder, std::string& wildcard) {
  const size_t cut = pattern.find_last_of("\\/");
  if (cut == std::string_view::npos) {
    mappedFolder = ".";
    wildcard = std::string(pattern);
    return;
  }
  // A separator at position 0 stays as the folder, so "\*.pro" lists the root; an empty mapped
  // result is also taken as "/".
  const std::string_view folder = cut == 0 ? pattern.substr(0, 1) : pattern.substr(0, cut);
  mappedFolder = MapPath(folder);
  if (mappedFolder.empty()) mappedFolder = "/";
  wildcard = std::string(pattern.substr(cut + 1));
}

}  // namespace zentril
