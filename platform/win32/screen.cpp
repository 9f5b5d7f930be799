// Screen grabs: the part of a rectangle on the primary screen, as pixels. Runs on the capture
// worker, so it uses only GDI objects of its own.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/win32/pictures.h"
#include "platform/win32/win32_platform.h"

namespace platform::win32 {
namespace {

// The screen is copied in bands of rows of at most this many bytes. A whole
// 3840 x 2160 screen in one piece costs a 33 MB bitmap per grab, and as much
// again in the display driver's own buffer for the copy, which its C library
// then keeps for good; bands keep both small.
constexpr std::size_t kBandBytes = std::size_t{1} << 20;

// Copies `count` screen pixels to `target` without their meaningless fourth
// byte; true when any differed from what `target` held.
bool CopyRow(const std::uint32_t* source, std::uint32_t* target, std::size_t count) {
  std::uint32_t differ = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t pixel = source[i] & 0xFFFFFFu;
    differ |= pixel ^ target[i];
    target[i] = pixel;
  }
  return differ != 0;
}

}  // namespace

PixelImage Win32Platform::GrabScreen(const Rect& rect) {
  PixelImage image;
  GrabScreenOver(rect, image);
  return image;
}

Platform::Grab Win32Platform::GrabScreenOver(const Rect& rect, PixelImage& image) {
  const int screen_width = GetSystemMetrics(SM_CXSCREEN);
  const int screen_height = GetSystemMetrics(SM_CYSCREEN);
  const int left = std::max(rect.left, 0);
  const int top = std::max(rect.top, 0);
  const int right = std::min(rect.right, screen_width);
  const int bottom = std::min(rect.bottom, screen_height);
  if (right <= left || bottom <= top) {
    image = PixelImage();
    return Grab::Failed;
  }
  const int width = right - left;
  const int height = bottom - top;
  const std::size_t row_bytes = static_cast<std::size_t>(width) * sizeof(std::uint32_t);
  const int band_rows =
      static_cast<int>(std::clamp<std::size_t>(kBandBytes / row_bytes, 1, height));

  bool changed = image.width != width || image.height != height ||
                 image.pixels.size() != static_cast<std::size_t>(width) * height;
  bool copied = false;
  HDC screen = GetDC(nullptr);
  HDC memory = screen != nullptr ? CreateCompatibleDC(screen) : nullptr;
  std::uint32_t* bits = nullptr;
  HBITMAP dib = memory != nullptr ? CreateTopDownDib(width, band_rows, &bits) : nullptr;
  if (dib != nullptr) {
    HGDIOBJ old = SelectObject(memory, dib);
    if (changed) image = PixelImage(width, height);
    copied = true;
    for (int band = 0; band < height && copied; band += band_rows) {
      const int rows = std::min(band_rows, height - band);
      copied = BitBlt(memory, 0, 0, width, rows, screen, left, top + band, SRCCOPY | CAPTUREBLT);
      if (!copied) break;
      GdiFlush();
      const std::size_t count = static_cast<std::size_t>(rows) * width;
      if (CopyRow(bits, image.Row(band), count)) changed = true;
    }
    SelectObject(memory, old);
  }
  if (dib != nullptr) DeleteObject(dib);
  if (memory != nullptr) DeleteDC(memory);
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  if (!copied) {
    image = PixelImage();
    return Grab::Failed;
  }
  return changed ? Grab::Changed : Grab::Same;
}

}  // namespace platform::win32
