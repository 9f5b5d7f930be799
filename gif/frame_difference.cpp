#include "gif/frame_difference.h"

#include <algorithm>
#include <cstring>

namespace framelark {

void PlaceFrame(const PixelView& frame, PixelImage& canvas) {
  const int w = std::min(frame.width, canvas.width);
  const int h = std::min(frame.height, canvas.height);
  if (w <= 0 || h <= 0) return;
  for (int y = 0; y < h; ++y) {
    std::memcpy(canvas.Row(y), frame.Row(y), sizeof(std::uint32_t) * w);
  }
}

namespace {

// Writes `count` pixels as B, G, R bytes.
void PackRow(const std::uint32_t* pixels, int count, std::uint8_t* out) {
  for (int x = 0; x < count; ++x) {
    const std::uint32_t p = pixels[x];
    out[0] = static_cast<std::uint8_t>(p);
    out[1] = static_cast<std::uint8_t>(p >> 8);
    out[2] = static_cast<std::uint8_t>(p >> 16);
    out += 3;
  }
}

bool SamePixel(const std::uint8_t* a, const std::uint8_t* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

}  // namespace

void PackedPicture::Assign(const PixelView& picture) {
  width_ = picture.width;
  height_ = picture.height;
  bytes_.resize(picture.Count() * 3);
  for (int y = 0; y < height_; ++y) PackRow(picture.Row(y), width_, Row(y));
}

void PackedPicture::Store(const PixelView& picture, const Rect& rect) {
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    PackRow(picture.Row(y) + rect.x, rect.width, Row(y) + static_cast<std::size_t>(rect.x) * 3);
  }
}

void PackedPicture::Unpack(PixelImage& out) const {
  out = PixelImage(width_, height_);
  const std::uint8_t* in = bytes_.data();
  for (std::uint32_t& p : out.pixels) {
    p = in[0] | static_cast<std::uint32_t>(in[1]) << 8 | static_cast<std::uint32_t>(in[2]) << 16;
    in += 3;
  }
}

void PackedPicture::Clear() {
  width_ = 0;
  height_ = 0;
  std::vector<std::uint8_t>().swap(bytes_);
}

Rect ChangedBounds(const PackedPicture& before, const PixelView& after) {
  Rect r;
  if (before.width() != after.width || before.height() != after.height) {
    return Rect{0, 0, after.width, after.height};
  }
  const int w = after.width;
  const int h = after.height;
  const std::size_t row_bytes = static_cast<std::size_t>(w) * 3;
  // Each row of `after` is packed as `before` holds it, and compared whole.
  std::vector<std::uint8_t> row(row_bytes);
  const auto same_row = [&](int y) {
    PackRow(after.Row(y), w, row.data());
    return std::memcmp(before.Row(y), row.data(), row_bytes) == 0;
  };
  int top = 0;
  while (top < h && same_row(top)) ++top;
  if (top == h) return r;
  int bottom = h - 1;
  while (bottom > top && same_row(bottom)) --bottom;
  int left = w;
  int right = -1;
  for (int y = top; y <= bottom; ++y) {
    PackRow(after.Row(y), w, row.data());
    const std::uint8_t* a = before.Row(y);
    const std::uint8_t* b = row.data();
    int x = 0;
    while (x < left && SamePixel(a + 3 * x, b + 3 * x)) ++x;
    if (x < left) left = x;
    int xr = w - 1;
    while (xr > right && SamePixel(a + 3 * xr, b + 3 * xr)) --xr;
    if (xr > right) right = xr;
  }
  r.x = left;
  r.y = top;
  r.width = right - left + 1;
  r.height = bottom - top + 1;
  return r;
}

void CopyRect(const PixelView& image, const Rect& rect, std::vector<std::uint32_t>& out) {
  out.resize(static_cast<std::size_t>(rect.width) * rect.height);
  for (int y = 0; y < rect.height; ++y) {
    std::memcpy(&out[static_cast<std::size_t>(y) * rect.width], image.Row(rect.y + y) + rect.x,
                sizeof(std::uint32_t) * rect.width);
  }
}

void ChangedMask(const PackedPicture& before, const PixelView& after, const Rect& rect,
                 std::vector<std::uint8_t>& mask) {
  mask.resize(static_cast<std::size_t>(rect.width) * rect.height);
  std::uint8_t* m = mask.data();
  for (int y = 0; y < rect.height; ++y) {
    const std::uint8_t* a = before.Row(rect.y + y) + static_cast<std::size_t>(rect.x) * 3;
    const std::uint32_t* b = after.Row(rect.y + y) + rect.x;
    for (int x = 0; x < rect.width; ++x) {
      const std::uint32_t p = b[x] & 0xFFFFFFu;
      const std::uint32_t q =
          a[0] | static_cast<std::uint32_t>(a[1]) << 8 | static_cast<std::uint32_t>(a[2]) << 16;
      *m++ = p != q;
      a += 3;
    }
  }
}

}  // namespace framelark
