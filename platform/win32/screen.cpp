// Screen grabs: the part of a rectangle on the desktop of all monitors, as pixels. Runs on the
// capture worker, so it uses only GDI objects of its own.
//
// The desktop is the virtual screen, the smallest rectangle around all monitors; the screen's
// device context reaches all of it, in screen coordinates (negative left of or above the
// primary monitor). A grab is cut to it, never to the primary monitor: a window on another
// monitor, or the half of one that spans two, is recorded as the screen shows it. Where the
// rectangle meets no monitor (beside a smaller one) the grab is black (kOffMonitorPixel),
// whatever the display driver leaves in its buffer there: the frame then shows black for a part
// of the desktop where nothing is shown, unlike the grey it keeps where no grab reached.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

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

BOOL CALLBACK AddMonitor(HMONITOR, HDC, LPRECT place, LPARAM list) {
  reinterpret_cast<std::vector<Rect>*>(list)->push_back(
      Rect{place->left, place->top, place->right, place->bottom});
  return TRUE;
}

// The monitors' rectangles; the whole desktop as one when the system lists
// none.
std::vector<Rect> Monitors(const Rect& desktop) {
  std::vector<Rect> monitors;
  if (!EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors)) ||
      monitors.empty()) {
    monitors.assign(1, desktop);
  }
  return monitors;
}

}  // namespace

Rect Win32Platform::DesktopRect() {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return Rect{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
              top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

PixelImage Win32Platform::GrabScreen(const Rect& rect) {
  PixelImage image;
  GrabScreenOver(rect, image);
  return image;
}

Platform::Grab Win32Platform::GrabScreenOver(const Rect& rect, PixelImage& image) {
  const Rect desktop = DesktopRect();
  const Rect part = DesktopPart(rect, desktop);
  if (part.right <= part.left || part.bottom <= part.top) {
    image = PixelImage();
    return Grab::Failed;
  }
  const std::vector<Rect> monitors = Monitors(desktop);
  const int left = part.left;
  const int top = part.top;
  const int width = part.Width();
  const int height = part.Height();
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
      BlankOffMonitors(bits, width, rows, Point{left, top + band}, monitors);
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
