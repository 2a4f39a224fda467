// The diphone bank: an index file of 15-byte records sorted by name (name
// length, 8 name bytes, unit length as 16-bit and offset as 32-bit, both
// little-endian) and a data file of 8-bit unsigned mono samples at 11025
// per second, with no header.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentril {

inline constexpr size_t kDiphoneRecordSize = 15;
inline constexpr size_t kDiphoneNameMax = 8;
inline constexpr int kDiphoneSampleRate = 11025;

struct DiphoneIndexEntry {
  std::string name;  // upper case
  uint16_t length = 0;
  uint32_t offset = 0;
};

// Any bytes: whole records only; a name length above 8 reads as 8 and a
// name stops at its first blank or zero byte.
std::vector<DiphoneIndexEntry> ParseDiphoneIndex(std::string_view bytes);
// Binary search by name (byte order).
std::optional<DiphoneIndexEntry> FindDiphone(const std::vector<DiphoneIndexEntry>& index, std::string_view name);
// Writes base + ".IND" and base + ".DIF" from units by name; names longer
// than 8 bytes and units longer than 65535 bytes are refused (false).
bool WriteDiphoneBank(const std::string& base, const std::map<std::string, std::vector<uint8_t>>& units,
                      std::string& error);

}  // namespace zentril
