// Bitmap files in memory: the picture-bytes form of screen grabs and
// canvases, and the bitmaps that cursor and icon files hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace framelark {

// Pixels as 0x00RRGGBB words (the byte order B, G, R, X in memory on a
// little-endian machine, as a 32-bit bitmap row holds them), top row first.
struct PixelImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // width * height

  PixelImage() = default;
  PixelImage(int w, int h, std::uint32_t fill = 0)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
  std::uint32_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint32_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
  const std::uint32_t* Row(int y) const {
    return pixels.data() + static_cast<std::size_t>(y) * width;
  }
};

// Pixels of the same form held elsewhere (a system bitmap's), read where
// they are: no copy of a screen-sized picture is made to encode it. Rows
// follow each other without a gap.
struct PixelView {
  const std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;

  PixelView() = default;
  PixelView(const std::uint32_t* p, int w, int h) : pixels(p), width(w), height(h) {}
  // A view of `image`, valid while it lives and keeps its size; empty when
  // the image does not hold width x height pixels.
  PixelView(const PixelImage& image)  // NOLINT: an image reads as a view of itself
      : pixels(image.width > 0 && image.height > 0 &&
                       image.pixels.size() == static_cast<std::size_t>(image.width) * image.height
                   ? image.pixels.data()
                   : nullptr),
        width(image.width),
        height(image.height) {}
  bool Empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
  std::size_t Count() const { return static_cast<std::size_t>(width) * height; }
  const std::uint32_t* Row(int y) const { return pixels + static_cast<std::size_t>(y) * width; }
};

// A picture of its own with the view's pixels.
PixelImage CopyOfView(const PixelView& view);

// Largest side accepted from a bitmap file; bigger claims are refused before
// any allocation.
constexpr int kMaxBitmapSide = 32767;

// The bitmap inside a bitmap file and inside each image of a cursor or icon
// file: an info header (BITMAPINFOHEADER or a later version), a colour table
// and the pixel rows, each row padded to 4 bytes.
struct BitmapInfo {
  int width = 0;
  int height = 0;  // rows, as the header counts them
  bool top_down = false;
  int bits = 0;                 // 1, 4, 8, 24 or 32 per pixel
  std::size_t table_at = 0;     // where the colour table starts, from the header
  std::uint32_t colours = 0;    // entries of the colour table; 0 above 8 bits
  std::uint64_t row_bytes = 0;  // one row with its padding
  std::uint64_t TableEnd() const { return table_at + std::uint64_t{colours} * 4; }
};

// Reads the info header at `data`, `size` bytes before the data ends.
// Accepts one plane of 1, 4, 8, 24 or 32 bits per pixel, uncompressed (32
// bits also as BI_BITFIELDS with the standard masks), sides up to
// kMaxBitmapSide and colour tables of up to 256 entries; nothing otherwise.
std::optional<BitmapInfo> ReadBitmapInfo(const std::uint8_t* data, std::size_t size);

// Turns `rows` rows at `pixels` (top row first when info.top_down, else
// bottom row first), coloured through the table at `table`, into `image`.
// The caller has checked that the rows and the table lie inside its data.
// False, with `image` unchanged, when a pixel names an entry past the table.
bool ReadBitmapPixels(const BitmapInfo& info, int rows, const std::uint8_t* table,
                      const std::uint8_t* pixels, PixelImage& image);

// Reads a bitmap file (BITMAPFILEHEADER and a bitmap as ReadBitmapInfo takes
// it, bottom-up or top-down). Returns nothing for anything else, for short
// data and for headers whose sizes do not add up; never reads outside `data`.
std::optional<PixelImage> ReadBitmapFile(const std::uint8_t* data, std::size_t size);
inline std::optional<PixelImage> ReadBitmapFile(const std::vector<std::uint8_t>& bytes) {
  return ReadBitmapFile(bytes.data(), bytes.size());
}

// The same into `image`, reusing its storage; `image` is unchanged when the
// data is refused.
bool ReadBitmapFileInto(const std::uint8_t* data, std::size_t size, PixelImage& image);

// Writes a 32-bit top-down bitmap file, the form a canvas's Picture() gives,
// the X byte of each pixel cleared.
std::vector<std::uint8_t> WriteBitmapFile(const PixelImage& image);

// Size of the two headers in front of the pixels of WriteBitmapFile's output.
constexpr std::size_t kBitmapHeadersSize = 14 + 40;

}  // namespace framelark
