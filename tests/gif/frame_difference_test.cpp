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
  for (const auto& c : cases) {
    PixelImage next = base;
    for (const auto& [x, y] : c.changes) next.At(x, y) = 0x222222;
    EXPECT_EQ(ChangedBounds(base, next), c.expected) << c.changes.size();
  }
}

TEST(GifFrameDifferenceTest, PlaceFrameCutsToCanvas) {
  PixelImage canvas(4, 3, 1);
  PlaceFrame(PixelImage(2, 5, 9), canvas);
  EXPECT_EQ(canvas.pixels, (std::vector<std::uint32_t>{9, 9, 1, 1, 9, 9, 1, 1, 9, 9, 1, 1}));
}

}  // namespace
}  // namespace framelark
