// Frame difference stage: the rectangle of changed pixels, cut to the canvas.
#include "gif/frame_difference.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The mask's rows may be shared by threads: each thread's band says whether
// it holds a pixel that stayed the same, wherever that pixel lies.
TEST(GifFrameDifferenceTest, ChangedMaskSaysWhetherAPixelStayedTheSameWhateverTheThreads) {
  constexpr int kWidth = 7, kHeight = 5;
  PixelImage base(kWidth, kHeight);
  for (std::size_t i = 0; i < base.pixels.size(); ++i) {
    base.pixels[i] = static_cast<std::uint32_t>(i * 0x0B1D2Fu) & 0xFFFFFFu;
  }
  PackedPicture before;
  before.Assign(base);
  struct Case {
    const char* what;
    int same_x, same_y;  // the one pixel left as it was; -1 none
  };
  const Case cases[] = {{"every pixel changed", -1, -1},
                        {"the first pixel the same", 0, 0},
                        {"a pixel in the middle band the same", 3, 2},
                        {"the last pixel the same", kWidth - 1, kHeight - 1}};
  for (const Case& c : cases) {
    PixelImage next = base;
    for (std::uint32_t& p : next.pixels) p ^= 0x000100u;
    if (c.same_x >= 0) next.At(c.same_x, c.same_y) = base.At(c.same_x, c.same_y);
    std::vector<std::uint8_t> one;
    const bool any_same = ChangedMask(before, next, Rect{0, 0, kWidth, kHeight}, one, 1);
    EXPECT_EQ(any_same, c.same_x >= 0) << c.what;
    EXPECT_EQ(std::count(one.begin(), one.end(), 0), c.same_x >= 0 ? 1 : 0) << c.what;
    for (const int threads : {2, 3, 4, 8}) {
      std::vector<std::uint8_t> mask;
      EXPECT_EQ(ChangedMask(before, next, Rect{0, 0, kWidth, kHeight}, mask, threads), any_same)
          << c.what << ", " << threads << " threads";
      EXPECT_EQ(mask, one) << c.what << ", " << threads << " threads";
    }
  }
}

// Rows are compared and packed four pixels at a time: a change is found in
// every column and channel, at either end of a row whose width is no
// multiple of four, and in rectangles starting at every offset.
TEST(GifFrameDifferenceTest, ChangesAreFoundInEveryColumnAndChannel) {
  constexpr int kWidth = 37, kHeight = 3;
  PixelImage base(kWidth, kHeight);
  for (std::size_t i = 0; i < base.pixels.size(); ++i) {
    base.pixels[i] = static_cast<std::uint32_t>(i * 0x0B1D2Fu + 0x405060u) & 0xFFFFFFu;
  }
  PackedPicture before;
  before.Assign(base);
  PixelImage unpacked;
  before.Unpack(unpacked);
  ASSERT_EQ(unpacked.pixels, base.pixels);

  std::vector<std::uint8_t> mask;
  for (int x = 0; x < kWidth; ++x) {
    for (const std::uint32_t channel : {0x000001u, 0x000100u, 0x010000u}) {
      PixelImage next = base;
      next.At(x, 1) ^= channel;
      next.At(kWidth - 1 - x, 2) |= 0xFF000000u;  // no change
      EXPECT_EQ(ChangedBounds(before, next), (Rect{x, 1, 1, 1})) << x << " " << channel;
      for (int from = 0; from < 6; ++from) {
        const Rect rect{from, 0, kWidth - from, kHeight};
        ChangedMask(before, next, rect, mask);
        for (int y = 0; y < kHeight; ++y) {
          for (int mx = 0; mx < rect.width; ++mx) {
            const bool changed = y == 1 && mx + from == x;
            ASSERT_EQ(mask[static_cast<std::size_t>(y) * rect.width + mx], changed ? 1 : 0)
                << x << " " << from << " " << mx << "," << y;
          }
        }
      }
    }
    // Two changes a pixel or two apart: both ends are found within a group.
    for (int gap = 1; gap <= 2 && x + gap < kWidth; ++gap) {
      PixelImage next = base;
      next.At(x, 1) ^= 0x000040u;
      next.At(x + gap, 1) ^= 0x004000u;
      EXPECT_EQ(ChangedBounds(before, next), (Rect{x, 1, gap + 1, 1})) << x << " " << gap;
    }
    // A second change further right in another row widens the bounds.
    for (int x2 = x; x2 < kWidth; x2 += 5) {
      PixelImage next = base;
      next.At(x, 0) ^= 0x000080u;
      next.At(x2, 2) ^= 0x800000u;
      EXPECT_EQ(ChangedBounds(before, next), (Rect{x, 0, x2 - x + 1, 3})) << x << " " << x2;
    }
  }

  // Packing a row part way along, at every offset, keeps the rest.
  for (int from = 0; from < 6; ++from) {
    PixelImage next = base;
    for (int x = from; x < kWidth; ++x) next.At(x, 1) ^= 0x5A5A5Au;
    PackedPicture packed;
    packed.Assign(base);
    packed.Store(next, Rect{from, 1, kWidth - from, 1});
    packed.Unpack(unpacked);
    EXPECT_EQ(unpacked.pixels, next.pixels) << from;
  }
}

TEST(GifFrameDifferenceTest, PlaceFrameCutsToCanvas) {
  PixelImage canvas(4, 3, 1);
  PlaceFrame(PixelImage(2, 5, 9), canvas);
  EXPECT_EQ(canvas.pixels, (std::vector<std::uint32_t>{9, 9, 1, 1, 9, 9, 1, 1, 9, 9, 1, 1}));
}

}  // namespace
}  // namespace framelark
