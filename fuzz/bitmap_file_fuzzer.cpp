// Bitmap files as GifAddFrame receives them. The reader refuses or reads any
// bytes without touching memory outside them; what it accepts, the encoder
// takes as a frame, of the picture's size or of another one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gif/bitmap_file.h"
#include "gif/gif_encoder.h"

namespace {

// Larger pictures are read but not encoded: colour reduction, which only
// pictures of more than 256 pixels can need, takes far longer than reading.
constexpr std::size_t kMaxEncodedPixels = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  framelark::PixelImage image;
  if (!framelark::ReadBitmapFileInto(data, size, image)) return 0;
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) {
    std::abort();
  }
  if (image.pixels.size() > kMaxEncodedPixels) return 0;
  framelark::GifEncoder same(image.width, image.height, "");
  if (!same.AddBitmapFile(1, data, size) || !same.AddBitmapFile(2, data, size)) std::abort();
  framelark::GifEncoder other(17, 9, "");
  if (!other.AddBitmapFile(1, data, size)) std::abort();
  return 0;
}
