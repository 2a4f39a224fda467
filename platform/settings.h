// The settings file Navore.ini, shared by the family of talking programs.
// Two layers: the shipped data/Navore.ini holds every value the programs
// need, and the user's file ($NAVORE_INI, else
// $XDG_CONFIG_HOME/navore/Navore.ini or ~/.config/navore/Navore.ini, else
// /etc/navore/Navore.ini) overrides it key by key. A key the user's file
// leaves out, or a user's file that is empty or missing, keeps the shipped
// value, so no settings file can silence the program. Sections and keys
// match without regard to case; values are Windows-1252 texts of at most
// 255 bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zentril {

// Folder of the settings file, without a final separator.
std::string SettingsFolder();
// Full path of the user's settings file, or of the shipped one when the
// user has none. Reading this file (ReadIniValue, FindIniValue) reads both
// layers.
std::string SettingsFile();
// The shipped file with the values every user's file starts from.
std::string ShippedSettingsFile();
// A value with the folder shorthands "@", "@\" and "@@\" expanded; empty when absent.
std::string GetSetting(std::string_view section, std::string_view key);
// A value as written in the file, without expansion or legacy look-up.
std::string ReadIniValue(std::string_view file, std::string_view section, std::string_view key);
// The same, telling an absent key (nullopt) from an empty value.
std::optional<std::string> FindIniValue(std::string_view file, std::string_view section, std::string_view key);
// No registry on Linux: always false.
bool ReadRegString(std::string_view root, std::string_view path, std::string& text);
// Legacy second look-up of empty values (on until speech has started).
void SetLegacySettings(bool on);
// Forget cached file contents (tests change the file between reads).
void ReloadSettings();
// The legacy file (/etc/navore/Navore.ini); tests point it elsewhere.
void SetLegacySettingsFile(std::string path);
// Tests that give all their settings themselves leave the shipped layer
// out (an empty path); nullopt brings the shipped file back.
void SetShippedSettingsFile(std::optional<std::string> path);

}  // namespace zentril
