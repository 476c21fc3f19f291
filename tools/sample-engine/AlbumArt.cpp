/*
 * Decodes an image file through stb_image as forced RGBA, then copies it into a top-down 32-bit
 * DIB section in BGRA order. Load clears first, so any failure leaves no picture. The bitmap and
 * the size are stored only after the copy has finished.
 */
#include "AlbumArt.h"

#include <stb_image.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace sample_engine {
namespace {

struct StbiDeleter {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

// A picture wider or taller than this is refused before any DIB is created.
constexpr int kMaxPictureSide = 8192;

}  // namespace

bool AlbumArt::Load(const std::string& utf8Path) {
  Clear();
  if (utf8Path.empty()) return false;
  int width = 0;
  int height = 0;
  int channels = 0;
  // stb_image opens the path as UTF-8 on Windows (STBI_WINDOWS_UTF8).
  std::unique_ptr<stbi_uc, StbiDeleter> pixels(stbi_load(utf8Path.c_str(), &width, &height, &channels, 4));
  if (!pixels || width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
    return false;

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows, as decoded
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || bits == nullptr) return false;

  const stbi_uc* source = pixels.get();
  auto* target = static_cast<uint8_t*>(bits);
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < count; ++i) {
    // RGBA to the DIB's BGRA; transparency is flattened onto black.
    const unsigned alpha = source[4 * i + 3];
    // Each colour is scaled by alpha: red 200 at alpha 128 gives 200 * 128 / 255 = 100.
    target[4 * i + 0] = static_cast<uint8_t>(source[4 * i + 2] * alpha / 255);
    target[4 * i + 1] = static_cast<uint8_t>(source[4 * i + 1] * alpha / 255);
    target[4 * i + 2] = static_cast<uint8_t>(source[4 * i + 0] * alpha / 255);
    // The stored alpha is always opaque.
    target[4 * i + 3] = 255;
  }
  mBitmap = std::move(bitmap);
  mWidth = width;
  mHeight = height;
  return true;
}

void AlbumArt::Clear() {
  mBitmap.Reset();
  mWidth = 0;
  mHeight = 0;
}

}  // namespace sample_engine
