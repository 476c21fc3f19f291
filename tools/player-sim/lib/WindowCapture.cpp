/*
 * Copies a window's client area into an RGB picture and blends one picture over another.
 * CaptureClientArea has GDI copy the window's device context into a 32-bit DIB section selected
 * into a memory DC, then repacks the DIB's BGRA bytes as tightly packed RGB. Each failed step
 * returns no picture rather than a partial one. BlendOver mixes a top picture into a base one at
 * an offset, with one alpha for every pixel, clipped to the base's bounds.
 */
#include "WindowCapture.h"

#include <algorithm>

#include "platform/Win32Resources.h"

namespace player_sim {

std::optional<Picture> CaptureClientArea(HWND window) {
  RECT client{};
  if (window == nullptr || !IsWindow(window) || !GetClientRect(window, &client)) return std::nullopt;
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  if (width <= 0 || height <= 0) return std::nullopt;

  const WindowDc source(window);
  if (source.Get() == nullptr) return std::nullopt;
  UniqueMemoryDc memory(CreateCompatibleDC(source.Get()));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A negative height makes the DIB top-down, so row 0 in bits is the top row and the repacking
  // loop reads rows in order without flipping.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueGdiObject bitmap(CreateDIBSection(source.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  bool copied = false;
  if (memory && bitmap && bits != nullptr) {
    // BitBlt can draw into the bitmap only while it is selected into the memory DC; the guard
    // undoes the selection when the block ends, before the bitmap's owner destroys it.
    const SelectionGuard selected(memory.Get(), bitmap.Get());
    copied = BitBlt(memory.Get(), 0, 0, width, height, source.Get(), 0, 0, SRCCOPY) != FALSE;
    // GDI may batch drawing, so the flush makes the copied pixels land in the DIB's memory before
    // bits is read directly.
    GdiFlush();
  }
  if (!copied) return std::nullopt;

  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  const auto* bgra = static_cast<const uint8_t*>(bits);
  // Rows of a 32-bit BI_RGB bitmap have no padding, since width * 4 is already a multiple of 4, so
  // pixel i starts at byte 4 * i in B, G, R, unused order.
  for (size_t i = 0, count = static_cast<size_t>(width) * static_cast<size_t>(height); i < count; ++i) {
    picture.rgb[3 * i + 0] = bgra[4 * i + 2];
    picture.rgb[3 * i + 1] = bgra[4 * i + 1];
    picture.rgb[3 * i + 2] = bgra[4 * i + 0];
  }
  return picture;
}

void BlendOver(Picture& base, const Picture& top, int x, int y, uint8_t alpha) {
  // Clipping: with a base 100 wide and a top 30 wide placed at x = -10, columns run from 0 to 20
  // and read top columns 10 to 29; a top wholly outside the base leaves an empty range.
  const int left = std::max(0, x);
  const int upper = std::max(0, y);
  const int right = std::min(base.width, x + top.width);
  const int lower = std::min(base.height, y + top.height);
  for (int row = upper; row < lower; ++row) {
    for (int column = left; column < right; ++column) {
      uint8_t* target = &base.rgb[(static_cast<size_t>(row) * static_cast<size_t>(base.width) +
                                   static_cast<size_t>(column)) *
                                  3];
      const uint8_t* source = top.At(column - x, row - y);
      for (int c = 0; c < 3; ++c) {
        // The products are computed as int, so they cannot overflow a byte; for example source
        // 200, target 100 and alpha 128 give (25600 + 12700) / 255 = 150.
        target[c] = static_cast<uint8_t>((source[c] * alpha + target[c] * (255 - alpha)) / 255);
      }
    }
  }
}

}  // namespace player_sim
