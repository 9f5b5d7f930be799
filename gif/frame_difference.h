// Frame difference: which part of a new frame differs from the previous one.
#pragma once

#include <cstdint>
#include <vector>

#include "gif/bitmap_file.h"

namespace framelark {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
  bool operator==(const Rect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

// Draws `frame` onto `canvas` at 0, 0, cut to the canvas; the rest of the
// canvas keeps its pixels.
void PlaceFrame(const PixelView& frame, PixelImage& canvas);

// A picture kept at three bytes a pixel (B, G, R), as the previous frame is
// kept to find what the next one changed: at 3840 x 2160 a quarter less
// than its pixels take.
class PackedPicture {
 public:
  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return bytes_.empty(); }
  // Becomes a copy of `picture`.
  void Assign(const PixelView& picture);
  // Takes the pixels of `rect` from `picture`, which has this size.
  void Store(const PixelView& picture, const Rect& rect);
  // The picture as pixels (0x00RRGGBB), into `out`.
  void Unpack(PixelImage& out) const;
  const std::uint8_t* Row(int y) const {
    return bytes_.data() + static_cast<std::size_t>(y) * width_ * 3;
  }
  std::uint8_t* Row(int y) { return bytes_.data() + static_cast<std::size_t>(y) * width_ * 3; }
  void Clear();

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> bytes_;
};

// The smallest rectangle holding every pixel whose colour differs between
// two pictures of the same size; empty when they are equal. Pictures of
// different sizes differ everywhere.
Rect ChangedBounds(const PackedPicture& before, const PixelView& after);

// Copies the pixels of `rect` out of `image`, row by row.
void CopyRect(const PixelView& image, const Rect& rect, std::vector<std::uint32_t>& out);

// One byte per pixel of `rect`: 1 where `after` differs from `before`, its
// rows shared by `threads`. True when some pixel of `rect` is the same.
bool ChangedMask(const PackedPicture& before, const PixelView& after, const Rect& rect,
                 std::vector<std::uint8_t>& mask, int threads = 1);

}  // namespace framelark
