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
// then keeps for good; bands keep both small and reused.
constexpr std::size_t kBandBytes = std::size_t{4} << 20;

}  // namespace

PixelImage Win32Platform::GrabScreen(const Rect& rect) {
  const int screen_width = GetSystemMetrics(SM_CXSCREEN);
  const int screen_height = GetSystemMetrics(SM_CYSCREEN);
  const int left = std::max(rect.left, 0);
  const int top = std::max(rect.top, 0);
  const int right = std::min(rect.right, screen_width);
  const int bottom = std::min(rect.bottom, screen_height);
  if (right <= left || bottom <= top) return {};
  const int width = right - left;
  const int height = bottom - top;
  const std::size_t row_bytes = static_cast<std::size_t>(width) * sizeof(std::uint32_t);
  const int band_rows =
      static_cast<int>(std::clamp<std::size_t>(kBandBytes / row_bytes, 1, height));

  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return {};
  HDC memory = CreateCompatibleDC(screen);
  std::uint32_t* bits = nullptr;
  HBITMAP dib = CreateTopDownDib(width, band_rows, &bits);
  PixelImage result;
  if (memory != nullptr && dib != nullptr) {
    HGDIOBJ old = SelectObject(memory, dib);
    result = PixelImage(width, height);
    for (int band = 0; band < height; band += band_rows) {
      const int rows = std::min(band_rows, height - band);
      if (!BitBlt(memory, 0, 0, width, rows, screen, left, top + band, SRCCOPY | CAPTUREBLT)) {
        result = PixelImage();
        break;
      }
      GdiFlush();
      // The screen's fourth byte means nothing: pixels are 0x00RRGGBB.
      const std::size_t count = static_cast<std::size_t>(rows) * width;
      std::uint32_t* target = result.Row(band);
      for (std::size_t i = 0; i < count; ++i) target[i] = bits[i] & 0xFFFFFFu;
    }
    SelectObject(memory, old);
  }
  if (dib != nullptr) DeleteObject(dib);
  if (memory != nullptr) DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return result;
}

}  // namespace platform::win32
