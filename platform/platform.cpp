#include "platform/platform.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {

Rect DesktopPart(const Rect& rect, const Rect& desktop) {
  return Rect{std::max(rect.left, desktop.left), std::max(rect.top, desktop.top),
              std::min(rect.right, desktop.right), std::min(rect.bottom, desktop.bottom)};
}

void BlankOffMonitors(std::uint32_t* pixels, int width, int rows, Point origin,
                      const std::vector<Rect>& monitors) {
  if (width <= 0 || rows <= 0) return;
  const std::int64_t left = origin.x;
  const std::int64_t right = left + width;
  // The usual case: all of it on one monitor.
  for (const Rect& m : monitors) {
    if (m.left <= left && m.right >= right && m.top <= origin.y &&
        m.bottom >= static_cast<std::int64_t>(origin.y) + rows) {
      return;
    }
  }
  // Row by row: the spans the monitors cover, in order, and black between.
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;
  for (int row = 0; row < rows; ++row) {
    const std::int64_t y = static_cast<std::int64_t>(origin.y) + row;
    spans.clear();
    for (const Rect& m : monitors) {
      if (y < m.top || y >= m.bottom) continue;
      const std::int64_t from = std::max<std::int64_t>(m.left, left);
      const std::int64_t to = std::min<std::int64_t>(m.right, right);
      if (from < to) spans.emplace_back(from - left, to - left);
    }
    std::sort(spans.begin(), spans.end());
    std::uint32_t* line = pixels + static_cast<std::size_t>(row) * width;
    std::int64_t x = 0;
    for (const auto& [from, to] : spans) {
      if (from > x) std::fill(line + x, line + from, kOffMonitorPixel);
      x = std::max(x, to);
    }
    if (x < width) std::fill(line + x, line + width, kOffMonitorPixel);
  }
}

std::int64_t Platform::MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Platform::Grab Platform::GrabScreenOver(const Rect& rect, PixelImage& image) {
  PixelImage grab = GrabScreen(rect);
  if (grab.pixels.empty()) {
    image = PixelImage();
    return Grab::Failed;
  }
  const bool same =
      grab.width == image.width && grab.height == image.height && grab.pixels == image.pixels;
  image = std::move(grab);
  return same ? Grab::Same : Grab::Changed;
}

namespace {
// Work that ran before StartThreadOrRunHere returned.
class FinishedThread : public Thread {
 public:
  void Join() override {}
};
}  // namespace

std::unique_ptr<Thread> StartThreadOrRunHere(Platform& platform, std::function<void()> body) {
  // Held here too: a start that fails has the body still to run.
  auto shared = std::make_shared<std::function<void()>>(std::move(body));
  try {
    return platform.StartThread([shared] { (*shared)(); });
  } catch (const std::system_error&) {
  }
  (*shared)();
  return std::make_unique<FinishedThread>();
}

}  // namespace platform
