// Frame difference stage: the rectangle of changed pixels, cut to the canvas.
#include "gif/frame_difference.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/gif/gif_test_support.h"

namespace framelark {
namespace {

TEST(GifFrameDifferenceTest, BoundsOfChangedPixels) {
  const PixelImage base(7, 5, 0x111111);
  const struct {
    std::vector<std::pair<int, int>> changes;
    Rect expected;
  } cases[] = {
      {{}, Rect{}},
      {{{0, 0}}, Rect{0, 0, 1, 1}},
      {{{6, 4}}, Rect{6, 4, 1, 1}},
      {{{1, 3}, {5, 1}}, Rect{1, 1, 5, 3}},
      {{{0, 2}, {6, 2}}, Rect{0, 2, 7, 1}},
      {{{0, 0}, {6, 4}}, Rect{0, 0, 7, 5}},
  };
  PackedPicture before;
  before.Assign(base);
  for (const auto& c : cases) {
    PixelImage next = base;
    for (const auto& [x, y] : c.changes) next.At(x, y) = 0x222222;
    EXPECT_EQ(ChangedBounds(before, next), c.expected) << c.changes.size();
  }
  EXPECT_EQ(ChangedBounds(before, PixelImage(5, 7, 0x111111)), (Rect{0, 0, 5, 7}));
}

// The previous frame is kept at three bytes a pixel: a change in any one
// channel is a change, the byte above the colour is not, and what is kept
// reads back as it was given.
TEST(GifFrameDifferenceTest, PackedPictureKeepsEveryChannel) {
  PixelImage base(6, 4);
  for (std::size_t i = 0; i < base.pixels.size(); ++i) {
    base.pixels[i] = static_cast<std::uint32_t>(i * 0x030507u) & 0xFFFFFFu;
  }
  PackedPicture before;
  before.Assign(base);
  PixelImage unpacked;
  before.Unpack(unpacked);
  EXPECT_EQ(unpacked.pixels, base.pixels);

  PixelImage next = base;
  next.At(1, 1) ^= 0x000001;  // blue
  next.At(4, 1) ^= 0x000100;  // green
  next.At(2, 3) ^= 0x010000;  // red
  next.At(5, 0) |= 0xFF000000u;
  EXPECT_EQ(ChangedBounds(before, next), (Rect{1, 1, 4, 3}));
  std::vector<std::uint8_t> mask;
  ChangedMask(before, next, Rect{0, 0, 6, 4}, mask);
  std::vector<std::uint8_t> expected(24, 0);
  expected[1 * 6 + 1] = expected[1 * 6 + 4] = expected[3 * 6 + 2] = 1;
  EXPECT_EQ(mask, expected);

  // Storing the changed rectangle makes the two the same again.
  before.Store(next, Rect{1, 1, 4, 3});
  EXPECT_TRUE(ChangedBounds(before, next).Empty());
  before.Unpack(unpacked);
  next.At(5, 0) &= 0xFFFFFFu;
  EXPECT_EQ(unpacked.pixels, next.pixels);
}

TEST(GifFrameDifferenceTest, PlaceFrameCutsToCanvas) {
  PixelImage canvas(4, 3, 1);
  PlaceFrame(PixelImage(2, 5, 9), canvas);
  EXPECT_EQ(canvas.pixels, (std::vector<std::uint32_t>{9, 9, 1, 1, 9, 9, 1, 1, 9, 9, 1, 1}));
}

}  // namespace
}  // namespace framelark
