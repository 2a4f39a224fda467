// Path mapping between the Windows paths scripts and settings are written
// with and the Linux file system. The look-up ignoring case compares names
// as Windows-1252 text (directory entries in UTF-8 are converted first), so
// "RELATÓRIO.TXT" written by a script finds "relatório.txt" on disk.
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/text.h"

#ifndef ZENTRIL_SOURCE_DIR
#define ZENTRIL_SOURCE_DIR "."
#endif

namespace zentril {
namespace {

bool PathExists(const std::string& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

bool IsDir(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ParentOf(const std::string& p) {
  const auto slash = p.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

std::string StripTrailingSlashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::vector<std::string> SplitComponents(std::string_view p) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= p.size()) {
    const size_t j = std::min(p.find('/', i), p.size());
    if (j > i) parts.emplace_back(p.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// A name as Windows-1252 text, for comparison.
std::string AsCp1252(std::string_view name) {
  return LooksLikeUtf8(name) ? Utf8ToCp1252(name) : std::string(name);
}

// The entry of folder `dir` whose name equals `wanted` ignoring case, or
// empty. Several matches: the one sorting first, so the choice is stable.
std::string FindEntryIgnoringCase(const std::string& dir, const std::string& wanted) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.empty() ? "." : dir.c_str()), ::closedir);
  if (!d) return {};
  const std::string want = AsCp1252(wanted);
  std::string best;
  while (const dirent* e = ::readdir(d.get())) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (EqualsIgnoreCase(AsCp1252(name), want) && (best.empty() || name < best)) best = name;
  }
  return best;
}

std::string JoinPath(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  if (base.back() == '/') return base + name;
  return base + "/" + name;
}

}  // namespace

std::string ProgramFolder() {
  static const std::string folder = [] {
    std::string buf(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return std::string(".");
    buf.resize(static_cast<size_t>(n));
    return ParentOf(buf);
  }();
  return folder;
}

std::string InstallRoot() {
  if (const char* env = std::getenv("NAVORE_ROOT"); env && *env) return StripTrailingSlashes(env);
  static const std::string fromProgram = [] {
    // The binaries live in <root>/build/ (tests one level deeper); an
    // installed program finds its data in <prefix>/share/zentril.
    const std::string up1 = ParentOf(ProgramFolder());
    const std::string up2 = ParentOf(up1);
    for (const std::string& candidate : {up1 + "/data", up2 + "/data", up1 + "/share/zentril"})
      if (IsDir(candidate)) return candidate;
    return std::string(ZENTRIL_SOURCE_DIR "/data");
  }();
  return fromProgram;
}

std::string ResolveCaseInsensitive(std::string_view linuxPath) {
  std::string path(linuxPath);
  if (path.empty() || PathExists(path)) return path;
  const bool absolute = path.front() == '/';
  const bool trailingSlash = path.size() > 1 && path.back() == '/';
  const std::vector<std::string> parts = SplitComponents(path);
  std::string base = absolute ? "/" : "";
  size_t i = 0;
  for (; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const std::string exact = JoinPath(base, part);
    if (part == "." || part == ".." || PathExists(exact)) {
      base = exact;
      continue;
    }
    const std::string match = FindEntryIgnoringCase(base, part);
    if (match.empty()) break;
    base = JoinPath(base, match);
  }
  for (; i < parts.size(); ++i) base = JoinPath(base, parts[i]);
  if (trailingSlash && !base.empty() && base.back() != '/') base += '/';
  return base;
}

std::string MapPath(std::string_view path) {
  if (path.empty()) return {};
  std::string p = LooksLikeUtf8(path) ? std::string(path) : Cp1252ToUtf8(path);
  const bool windowsRooted = p.front() == '\\';
  std::replace(p.begin(), p.end(), '\\', '/');

  bool onDriveC = windowsRooted;
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    onDriveC = std::tolower(static_cast<unsigned char>(p[0])) == 'c' && p.size() > 2 && p[2] == '/';
    // Other drives just lose their letter; "c:name" is relative.
    p.erase(0, 2);
    if (p.empty()) p = ".";
  }
  if (onDriveC) {
    // c:\orvane (any case) is the installation root.
    const size_t end = std::min(p.find('/', 1), p.size());
    if (EqualsIgnoreCase(std::string_view(p).substr(1, end - 1), "orvane"))
      p = InstallRoot() + p.substr(end);
  }
  // ZENTRIL_PATH_JAIL keeps every path a script names inside one folder
  // (fuzzing and tests run scripts that must not touch the machine).
  if (const char* jail = std::getenv("ZENTRIL_PATH_JAIL"); jail && *jail) {
    const std::string absolute = AbsolutePath(p);
    const std::string root = AbsolutePath(jail);
    const bool inside = absolute == root || absolute.compare(0, root.size() + 1, root + "/") == 0;
    if (!inside) p = JoinPath(root, absolute.substr(1));
  }
  return ResolveCaseInsensitive(p);
}

std::string AbsolutePath(std::string_view path) {
  std::string p(path);
  if (p.empty() || p.front() != '/') {
    std::string cwd(4096, '\0');
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) cwd = "/";
    cwd.resize(std::char_traits<char>::length(cwd.c_str()));
    p = JoinPath(cwd, p);
  }
  std::vector<std::string> out;
  for (const std::string& part : SplitComponents(p)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(part);
  }
  std::string result;
  for (const std::string& part : out) result += "/" + part;
  return result.empty() ? "/" : result;
}

bool FileExists(std::string_view mappedPath) {
  struct stat st {};
  return ::stat(std::string(mappedPath).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::string_view mappedPath) { return IsDir(std::string(mappedPath)); }

bool ReadableFile(std::string_view mappedPath) {
  const std::string p(mappedPath);
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), R_OK) == 0;
}

}  // namespace zentril
