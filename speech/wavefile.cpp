/*
 * Validates WAV headers from files or memory through one parser. The parser reads bytes by offset
 * through a callback, so the file and image paths share every check. It walks "RIFF", "fmt " and
 * then chunks up to "data", and yields the format plus the offset and whole-frame length of the
 * samples. WavFileReader then positions the file at the data and hands it out in pieces.
 * ReadWavSamples reads one file whole and converts it.
 */
#include "speech/wavefile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

namespace zentril {
namespace {

using ReadAt = std::function<bool(uint64_t offset, uint8_t* dst, size_t n)>;

// Little-endian, as WAV fields are stored.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Setting bit 0x20 folds ASCII letters to lower case, so "DATA" matches "data". A space already
// has that bit, so "fmt " still matches.
bool TagIs(const uint8_t* p, const char* tag) {
  for (int i = 0; i < 4; ++i)
    if ((p[i] | 0x20) != (static_cast<uint8_t>(tag[i]) | 0x20)) return false;
  return true;
}

// Every read is checked against the size first: nothing past the end.
std::optional<WavInfo> ParseWav(uint64_t size, const ReadAt& readAt) {
  uint8_t head[20];
  // 44 is the smallest complete header: 12 for RIFF, 8 plus 16 for "fmt ", and 8 for the data
  // chunk's header.
  if (size < 44 || !readAt(0, head, sizeof head)) return std::nullopt;
  if (!TagIs(head, "RIFF") || !TagIs(head + 12, "fmt ")) return std::nullopt;
  const uint32_t fmtLength = Le32(head + 16);
  // The length must hold at least the 16 format bytes, and the chunk must fit inside the file.
  if (fmtLength < 16 || fmtLength > 1024 || 20 + static_cast<uint64_t>(fmtLength) > size) return std::nullopt;
  uint8_t fmt[16];
  if (!readAt(20, fmt, sizeof fmt)) return std::nullopt;
  const uint16_t tag = Le16(fmt);
  WavInfo info;
  info.format.channels = Le16(fmt + 2);
  // The rate is clamped so the cast to int cannot turn negative.
  info.format.rate = static_cast<int>(std::min<uint32_t>(Le32(fmt + 4), 0x7FFFFFFF));
  info.format.bits = Le16(fmt + 14);
  const bool pcm = tag == 1 || tag == 0xFFFE;  // plain, or extensible holding PCM
  if (!pcm || (info.format.channels != 1 && info.format.channels != 2) ||
      (info.format.bits != 8 && info.format.bits != 16) || info.format.rate < 1000 || info.format.rate > 192000)
    return std::nullopt;
  // Chunks are padded to even length, so an odd fmt length of 17 puts the next chunk at 38.
  uint64_t at = 20 + static_cast<uint64_t>(fmtLength) + (fmtLength & 1);
  while (true) {
    uint8_t chunk[8];
    if (at + 8 > size || !readAt(at, chunk, sizeof chunk)) return std::nullopt;
    const uint64_t length = Le32(chunk + 4);
    at += 8;
    if (TagIs(chunk, "data")) {
      if (length > size - at) return std::nullopt;  // a header that promises more than there is
      info.dataOffset = at;
      // A trailing partial frame is dropped: with 16-bit stereo (4-byte frames) a length of 1030
      // gives 1028.
      info.dataBytes = length - length % static_cast<uint64_t>(info.format.BlockAlign());
      return info;
    }
    // The odd-length pad byte is skipped here too. The loop ends only at "data" or at an overrun.
    at += length + (length & 1);
    if (at > size) return std::nullopt;
  }
}

}  // namespace

std::optional<WavInfo> ParseWavImage(const uint8_t* data, size_t size) {
  return ParseWav(size, [&](uint64_t off, uint8_t* dst, size_t n) {
    // Written as n > size - off so that off + n cannot overflow.
    if (off > size || n > size - off) return false;
    std::memcpy(dst, data + off, n);
    return true;
  });
}

bool WavFileReader::Open(const std::string& path) {
  // State is cleared first, so a failed open leaves no file and Read returns nothing.
  file_.reset();
  read_ = 0;
  // Only a regular file: a folder or a device opens but never reads as one.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  const uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) return false;
  file_.reset(std::fopen(path.c_str(), "rb"));
  if (!file_) return false;
  std::FILE* f = file_.get();
  auto info = ParseWav(size, [f](uint64_t off, uint8_t* dst, size_t n) {
    return std::fseek(f, static_cast<long>(off), SEEK_SET) == 0 && std::fread(dst, 1, n, f) == n;
  });
  // The file is left at the first sample, so Read can continue sequentially from there.
  if (!info || std::fseek(f, static_cast<long>(info->dataOffset), SEEK_SET) != 0) {
    file_.reset();
    return false;
  }
  info_ = *info;
  return true;
}

std::vector<uint8_t> WavFileReader::Read(size_t max) {
  std::vector<uint8_t> out;
  if (!file_) return out;
  // Never more than the data chunk declares, even if the file is longer.
  const size_t want = static_cast<size_t>(std::min<uint64_t>(max, Remaining()));
  out.resize(want);
  const size_t got = std::fread(out.data(), 1, want, file_.get());
  out.resize(got);
  read_ += got;
  // A short read marks the data as finished, so Remaining becomes 0 and callers stop.
  if (got < want) read_ = info_.dataBytes;  // the file shrank under us: stop there
  return out;
}

std::vector<uint8_t> ReadWavSamples(const std::string& path, const AudioFormat& to) {
  WavFileReader r;
  if (!r.Open(path)) return {};
  // At most 64 MiB is read.
  std::vector<uint8_t> raw = r.Read(static_cast<size_t>(std::min<uint64_t>(r.Remaining(), 64u << 20)));
  // Matching formats are returned without conversion.
  if (r.Info().format == to) return raw;
  return ConvertPcm(raw.data(), raw.size(), r.Info().format, to);
}

}  // namespace zentril
