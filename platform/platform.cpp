#include "platform/platform.h"

#include <memory>
#include <system_error>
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
