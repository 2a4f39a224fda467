// Pictures shown behind the console text (IMAGEM): a JPEG or a BMP file
// decoded in memory into 0xRRGGBB pixels. Nothing is written to disk on the
// way, so two programs showing pictures at once never share a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zentril {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // row-major, top row first, 0xRRGGBB
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// The largest picture taken: far more than a screen shows; anything bigger
// is refused as damaged (a forged header must not make us allocate
// gigabytes).
inline constexpr int kMaxPictureSide = 8192;
inline constexpr long kMaxPicturePixels = 16L << 20;

// Decodes the file: JPEG (baseline or progressive) when its bytes begin
// like one, else a Windows bitmap. False when the file cannot be read or is
// not a whole picture of either kind.
bool LoadPicture(const std::string& path, Picture& out);

}  // namespace zentril
