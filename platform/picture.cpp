// JPEG through TurboJPEG, BMP through SDL's reader (SDL is linked anyway
// for the window; its bitmap reader needs no display).
#include "platform/picture.h"

#include <SDL.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/readfile.h"

namespace zentril {
namespace {

// A picture file bigger than this is not one we could show.
constexpr size_t kMaxPictureFileBytes = size_t{256} << 20;

bool SizeFits(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         static_cast<long>(width) * height <= kMaxPicturePixels;
}

bool DecodeJpeg(const std::string& bytes, Picture& out) {
  const std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
  if (!tj) return false;
  int width = 0, height = 0, subsamp = 0, colourspace = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());
  if (tjDecompressHeader3(tj.get(), data, size, &width, &height, &subsamp, &colourspace) != 0) return false;
  if (!SizeFits(width, height)) return false;
  Picture p;
  p.width = width;
  p.height = height;
  p.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  // BGRX in memory is 0x00RRGGBB as a little-endian word.
  static_assert(SDL_BYTEORDER == SDL_LIL_ENDIAN, "pixels are read as little-endian words");
  if (tjDecompress2(tj.get(), data, size, reinterpret_cast<unsigned char*>(p.pixels.data()), width, width * 4,
                    height, TJPF_BGRX, TJFLAG_ACCURATEDCT) != 0)
    return false;  // a cut or damaged file, even one the library would half show
  for (uint32_t& px : p.pixels) px &= 0xFFFFFF;
  out = std::move(p);
  return true;
}

int32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return static_cast<int32_t>(v);
}

bool DecodeBmp(const std::string& bytes, Picture& out) {
  // The size is checked before the reader allocates for it; a negative
  // height is a picture stored top row first.
  if (bytes.size() < 26) return false;
  const int64_t height = Le32(bytes, 22);
  if (!SizeFits(Le32(bytes, 18), static_cast<int>(height < 0 ? std::min<int64_t>(-height, INT32_MAX) : height)))
    return false;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return false;
  const std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> raw(SDL_LoadBMP_RW(rw, 1), SDL_FreeSurface);
  if (!raw || !SizeFits(raw->w, raw->h)) return false;
  const std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> rgb(
      SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_XRGB8888, 0), SDL_FreeSurface);
  if (!rgb || SDL_LockSurface(rgb.get()) != 0) return false;
  Picture p;
  p.width = rgb->w;
  p.height = rgb->h;
  p.pixels.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
  for (int y = 0; y < p.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgb->pixels) + y * rgb->pitch);
    for (int x = 0; x < p.width; ++x) p.pixels[static_cast<size_t>(y * p.width + x)] = row[x] & 0xFFFFFF;
  }
  SDL_UnlockSurface(rgb.get());
  out = std::move(p);
  return true;
}

}  // namespace

bool LoadPicture(const std::string& path, Picture& out) {
  const auto bytes = ReadFileBytes(path, kMaxPictureFileBytes);
  if (!bytes || bytes->size() < 4) return false;
  const bool jpeg = static_cast<unsigned char>((*bytes)[0]) == 0xFF && static_cast<unsigned char>((*bytes)[1]) == 0xD8;
  if (jpeg) return DecodeJpeg(*bytes, out);
  if (bytes->compare(0, 2, "BM") != 0) return false;
  return DecodeBmp(*bytes, out);
}

}  // namespace zentril
