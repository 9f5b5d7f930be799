// GIF files as the picture box plays them: the decoder reads any bytes
// without touching memory outside them, and every frame it gives back is a
// whole canvas.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gif/gif_decoder.h"

namespace {

// Canvases above this many pixels take the same road, only each run takes
// long enough to slow the search down (the unit tests decode the largest).
constexpr std::size_t kMaxFuzzedCanvas = std::size_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 10 && static_cast<std::size_t>(data[6] | data[7] << 8) * (data[8] | data[9] << 8) >
                        kMaxFuzzedCanvas) {
    return 0;
  }
  framelark::DecodedGif gif;
  if (!framelark::DecodeGif(data, size, gif)) return 0;
  const std::size_t canvas = static_cast<std::size_t>(gif.width) * gif.height;
  if (gif.width <= 0 || gif.height <= 0 || canvas > framelark::kMaxDecodedCanvasPixels) {
    std::abort();
  }
  for (const framelark::DecodedFrame& frame : gif.frames) {
    if (frame.image.width != gif.width || frame.image.height != gif.height ||
        frame.image.pixels.size() != canvas || frame.delay < 0 || frame.delay > 65535) {
      std::abort();
    }
  }
  return 0;
}
