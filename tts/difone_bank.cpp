/*
 * Reads and writes the diphone bank's index and data files. ParseDiphoneIndex turns index bytes
 * into entries in record order. FindDiphone binary-searches those entries by name, so it needs the
 * records in byte order of name, which WriteDiphoneBank produces by walking a std::map. The writer
 * lays the units' samples end to end in one buffer, and each record holds that unit's byte offset
 * into the buffer and its length.
 */
#include "tts/difone_bank.h"

#include <algorithm>
#include <fstream>

namespace zentril {

std::vector<DiphoneIndexEntry> ParseDiphoneIndex(std::string_view bytes) {
  std::vector<DiphoneIndexEntry> index;
  // Integer division keeps whole records only: 31 bytes give 2 records, and the last byte is
  // ignored.
  const size_t count = bytes.size() / kDiphoneRecordSize;
  index.reserve(count);
  auto byte = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
  for (size_t r = 0; r < count; ++r) {
    const size_t at = r * kDiphoneRecordSize;
    DiphoneIndexEntry e;
    // The length byte is clamped so a bad value cannot read past the 8 name bytes at at+1 to at+8
    // into the length field.
    const size_t len = std::min<size_t>(byte(at), kDiphoneNameMax);
    for (size_t k = 0; k < len; ++k) {
      const char c = bytes[at + 1 + k];
      if (c == ' ' || c == '\0') break;
      e.name += c;
    }
    // Low byte first: bytes 0x34 and 0x12 give 0x1234, a length of 4660.
    e.length = static_cast<uint16_t>(byte(at + 9) | byte(at + 10) << 8);
    e.offset = static_cast<uint32_t>(byte(at + 11)) | static_cast<uint32_t>(byte(at + 12)) << 8 |
               static_cast<uint32_t>(byte(at + 13)) << 16 | static_cast<uint32_t>(byte(at + 14)) << 24;
    index.push_back(std::move(e));
  }
  return index;
}

std::optional<DiphoneIndexEntry> FindDiphone(const std::vector<DiphoneIndexEntry>& index, std::string_view name) {
  auto it = std::lower_bound(index.begin(), index.end(), name,
                             [](const DiphoneIndexEntry& e, std::string_view n) { return e.name < n; });
  // lower_bound lands on the first entry not below name, so a miss is either the end or a
  // different name; with duplicate names the first one is returned.
  if (it == index.end() || it->name != name) return std::nullopt;
  return *it;
}

bool WriteDiphoneBank(const std::string& base, const std::map<std::string, std::vector<uint8_t>>& units,
                      std::string& error) {
  std::string index;
  std::vector<uint8_t> data;
  for (const auto& [name, samples] : units) {  // a std::map walks in byte order
    if (name.empty() || name.size() > kDiphoneNameMax) {
      error = "unit name too long: " + name;
      return false;
    }
    if (samples.size() > 0xFFFF) {
      error = "unit too long: " + name;
      return false;
    }
    const auto offset = static_cast<uint32_t>(data.size());
    const auto length = static_cast<uint16_t>(samples.size());
    std::string record(kDiphoneRecordSize, '\0');
    // The bytes after the name stay zero, and ParseDiphoneIndex stops reading the name at a zero
    // byte.
    record[0] = static_cast<char>(name.size());
    std::copy(name.begin(), name.end(), record.begin() + 1);
    record[9] = static_cast<char>(length & 0xFF);
    record[10] = static_cast<char>(length >> 8);
    for (int k = 0; k < 4; ++k) record[11 + k] = static_cast<char>((offset >> (8 * k)) & 0xFF);
    index += record;
    data.insert(data.end(), samples.begin(), samples.end());
  }
  std::ofstream ind(base + ".IND", std::ios::binary | std::ios::trunc);
  std::ofstream dif(base + ".DIF", std::ios::binary | std::ios::trunc);
  ind.write(index.data(), static_cast<std::streamsize>(index.size()));
  dif.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!ind || !dif) {
    error = "cannot write " + base;
    return false;
  }
  return true;
}

}  // namespace zentril
