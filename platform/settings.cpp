// Locating Navore.ini and reading values with the folder shorthands of the
// family: "@" (the program folder), "@\" (the program root, [NAVORE]
// PGMNAVORE or the program folder) and "@@\" (the settings folder). Files
// are parsed once and parsed again when they change on disk.
#include "platform/settings.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>

#include "platform/inifile.h"
#include "platform/paths.h"
#include "platform/readfile.h"

namespace zentril {
namespace {

constexpr const char* kSystemFile = "/etc/navore/Navore.ini";

// Far longer than any path: a value that expands past it is not a path.
constexpr size_t kMaxExpanded = 64 * 1024;

bool legacy = true;
std::string legacyFile = kSystemFile;
std::optional<std::string> shippedOverride;

struct CachedFile {
  bool loaded = false;
  bool exists = false;
  ino_t inode = 0;
  off_t size = 0;
  timespec mtime{};
  IniFile ini;
};

std::map<std::string, CachedFile>& Cache() {
  static std::map<std::string, CachedFile> cache;
  return cache;
}

const IniFile& Load(const std::string& path) {
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  CachedFile& c = Cache()[path];
  const bool same = c.loaded && c.exists == exists &&
                    (!exists || (c.inode == st.st_ino && c.size == st.st_size &&
                                 c.mtime.tv_sec == st.st_mtim.tv_sec && c.mtime.tv_nsec == st.st_mtim.tv_nsec));
  if (same) return c.ini;
  c = CachedFile{};
  c.loaded = true;
  c.exists = exists;
  if (exists) {
    c.inode = st.st_ino;
    c.size = st.st_size;
    c.mtime = st.st_mtim;
    c.ini = IniFile::Parse(ReadFileBytes(path).value_or(""));
  }
  return c.ini;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string Folder(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// A value with the legacy second look-up, no expansion.
std::string RawSetting(std::string_view section, std::string_view key) {
  const std::string file = SettingsFile();
  std::string value = ReadIniValue(file, section, key);
  if (value.empty() && legacy && file != legacyFile) value = ReadIniValue(legacyFile, section, key);
  return value;
}

// One pass over the value, left to right: "@@\" and "@\" are replaced and
// what they bring in is not scanned again, and a result past kMaxExpanded
// keeps the rest as written, so a hostile file costs time in proportion to
// its length.
std::string ReplaceShorthands(const std::string& value, const std::string& root) {
  std::string out;
  out.reserve(value.size());
  std::string settingsFolder;  // looked up once, when first needed
  for (size_t i = 0; i < value.size();) {
    if (out.size() > kMaxExpanded) return out.append(value, i);
    if (value.compare(i, 3, "@@\\") == 0) {
      if (settingsFolder.empty()) settingsFolder = SettingsFolder();
      out += settingsFolder + "\\";
      i += 3;
    } else if (value.compare(i, 2, "@\\") == 0) {
      out += root + "\\";
      i += 2;
    } else {
      out += value[i++];
    }
  }
  return out;
}

// The program root: PGMNAVORE, or the program folder. A PGMNAVORE that uses
// "@\" itself gets the program folder there: it cannot be its own root.
std::string ProgramRoot() {
  const std::string raw = RawSetting("NAVORE", "PGMNAVORE");
  if (raw.empty() || raw[0] == '@') return ProgramFolder();
  return ReplaceShorthands(raw, ProgramFolder());
}

std::string Expand(const std::string& value) {
  if (value == "@") return ProgramFolder();
  if (value.find('@') == std::string::npos) return value;
  return ReplaceShorthands(value, value.find("@\\") == std::string::npos ? std::string() : ProgramRoot());
}

// The user's file, or empty when there is none.
std::string UserSettingsFile() {
  if (std::string env = Env("NAVORE_INI"); !env.empty()) return env;
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty()) {
    const std::string home = Env("HOME");
    if (!home.empty()) config = home + "/.config";
  }
  if (!config.empty()) {
    const std::string user = ResolveCaseInsensitive(config + "/navore/Navore.ini");
    if (FileExists(user)) return user;
  }
  const std::string system = ResolveCaseInsensitive(kSystemFile);
  if (FileExists(system)) return system;
  return {};
}

}  // namespace

std::string ShippedSettingsFile() {
  if (shippedOverride) return *shippedOverride;
  return ResolveCaseInsensitive(InstallRoot() + "/Navore.ini");
}

std::string SettingsFile() {
  std::string user = UserSettingsFile();
  return user.empty() ? ShippedSettingsFile() : user;
}

std::string SettingsFolder() { return Folder(SettingsFile()); }

std::optional<std::string> FindIniValue(std::string_view file, std::string_view section, std::string_view key) {
  const std::string path(file);
  std::optional<std::string> value = Load(path).Find(section, key);
  if (value || path != SettingsFile()) return value;
  // The settings in use: what the user's file leaves out, the shipped file says.
  const std::string shipped = ShippedSettingsFile();
  if (shipped.empty() || shipped == path) return value;
  return Load(shipped).Find(section, key);
}

std::string ReadIniValue(std::string_view file, std::string_view section, std::string_view key) {
  return FindIniValue(file, section, key).value_or(std::string());
}

std::string GetSetting(std::string_view section, std::string_view key) {
  return Expand(RawSetting(section, key));
}

bool ReadRegString(std::string_view, std::string_view, std::string& text) {
  text.clear();
  return false;
}

void SetLegacySettings(bool on) { legacy = on; }

void ReloadSettings() { Cache().clear(); }

void SetLegacySettingsFile(std::string path) { legacyFile = std::move(path); }

void SetShippedSettingsFile(std::optional<std::string> path) { shippedOverride = std::move(path); }

}  // namespace zentril
