#include "platform/platform.h"

#include <utility>

namespace platform {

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

}  // namespace platform
