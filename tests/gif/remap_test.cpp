// Remap stage: where dithering goes, and how unchanged pixels inside a
// changed rectangle are coded.
#include "gif/remap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "gif/bitmap_file.h"
#include "gif/palette.h"
#include "tests/gif/gif_test_support.h"

namespace framelark {
namespace {

constexpr int kT = 9;  // the transparent index in these cases

int IndexChanges(const std::vector<std::uint8_t>& indices) {
  int changes = 0;
  for (std::size_t i = 1; i < indices.size(); ++i) changes += indices[i] != indices[i - 1];
  return changes;
}

TEST(GifRemapTest, UnchangedPixelsTakeTheChoiceWithTheLongestRuns) {
  // Changed pixels carry their index and unchanged ones the transparent one
  // (written before the choice); an own index of kT means the pixel changed,
  // the decoder does not show it exactly or the table lacks its colour.
  const struct {
    const char* name;
    std::vector<std::uint8_t> changed;
    std::vector<std::uint8_t> own;
    std::vector<std::uint8_t> indices;
    std::vector<std::uint8_t> expected;
  } cases[] = {
      {"own colour continues the changed run",
       {1, 0, 0, 0, 1},
       {kT, 3, 3, 3, kT},
       {3, kT, kT, kT, 3},
       {3, 3, 3, 3, 3}},
      {"the outline of what scrolled away vanishes into the background",
       {0, 0, 1, 1, 0, 0, 1, 0},
       {0, 0, kT, kT, 0, 0, kT, 0},
       {kT, kT, 0, 0, kT, kT, 5, kT},
       {0, 0, 0, 0, 0, 0, 5, 0}},
      {"varying own colours: transparency is one run",
       {1, 0, 0, 0, 0, 0, 1},
       {kT, 1, 2, 1, 2, 1, kT},
       {3, kT, kT, kT, kT, kT, 3},
       {3, kT, kT, kT, kT, kT, 3}},
      {"no own colour known: transparent",
       {0, 0, 1, 0, 0},
       {kT, kT, kT, kT, kT},
       {kT, kT, 4, kT, kT},
       {kT, kT, 4, kT, kT}},
      {"a tie keeps the own colour", {0, 0, 0}, {6, 6, 6}, {kT, kT, kT}, {6, 6, 6}},
      {"single pixel", {0}, {2}, {kT}, {2}},
      {"a long background around two changes, in runs of one colour",
       {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0},
       {7, 7, 7, 7, kT, 7, 7, 7, 2, 3, 2, kT, 7, 7},
       {kT, kT, kT, kT, 7, kT, kT, kT, kT, kT, kT, 7, kT, kT},
       {7, 7, 7, 7, 7, 7, 7, 7, kT, kT, kT, 7, 7, 7}},
  };
  std::vector<std::uint8_t> choice;
  for (const auto& c : cases) {
    std::vector<std::uint8_t> indices = c.indices;
    ChooseUnchanged(c.changed.data(), c.own.data(), indices.size(), kT, indices.data(), choice);
    EXPECT_EQ(indices, c.expected) << c.name;
  }
}

TEST(GifRemapTest, UnchangedChoiceIsAsShortAsEveryOther) {
  // Against all assignments of small random rows: no other choice for the
  // unchanged pixels gives fewer index changes, and changed pixels keep
  // their index.
  std::mt19937 rng(3);
  std::vector<std::uint8_t> choice;
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = 1 + rng() % 14;
    std::vector<std::uint8_t> changed(n), indices(n);
    std::vector<std::uint8_t> own(n);
    std::vector<std::size_t> free;
    for (std::size_t i = 0; i < n; ++i) {
      changed[i] = rng() % 3 == 0;
      indices[i] = changed[i] ? static_cast<std::uint8_t>(rng() % 3) : kT;
      own[i] = changed[i] || rng() % 4 == 0 ? kT : static_cast<std::uint8_t>(rng() % 3);
      if (!changed[i] && own[i] != kT) free.push_back(i);
    }
    int best = 1 << 30;
    for (std::size_t mask = 0; mask < (std::size_t{1} << free.size()); ++mask) {
      std::vector<std::uint8_t> candidate = indices;
      for (std::size_t i = 0; i < n; ++i) {
        if (!changed[i]) candidate[i] = kT;
      }
      for (std::size_t k = 0; k < free.size(); ++k) {
        if ((mask >> k) & 1) candidate[free[k]] = own[free[k]];
      }
      best = std::min(best, IndexChanges(candidate));
    }
    std::vector<std::uint8_t> chosen = indices;
    ChooseUnchanged(changed.data(), own.data(), n, kT, chosen.data(), choice);
    EXPECT_EQ(IndexChanges(chosen), best) << "round " << round;
    for (std::size_t i = 0; i < n; ++i) {
      if (changed[i]) {
        EXPECT_EQ(chosen[i], indices[i]) << "round " << round;
      } else {
        EXPECT_TRUE(chosen[i] == kT || chosen[i] == own[i]) << "round " << round;
      }
    }
  }
}

TEST(GifRemapTest, DitherOnlyOnSmoothAreas) {
  // Left half flat, middle a gentle gradient, right half black text strokes
  // on white.
  PixelImage image(30, 8, 0x406080);
  for (int y = 0; y < 8; ++y) {
    for (int x = 10; x < 20; ++x) image.At(x, y) = static_cast<std::uint32_t>(x * 3) * 0x010101;
    for (int x = 20; x < 30; ++x) image.At(x, y) = (x + y) % 3 == 0 ? 0 : 0xFFFFFF;
  }
  PixelMarks mask;
  DitherMask(image.pixels.data(), 30, 8, mask);
  EXPECT_FALSE(mask.Get(4, 3));   // flat
  EXPECT_TRUE(mask.Get(15, 3));   // gradient
  EXPECT_FALSE(mask.Get(25, 3));  // text
}

TEST(GifRemapTest, RowsSharedByThreadsGiveTheSameIndices) {
  // A smooth picture (diffused error crosses every row boundary) with a
  // flat band and sharp strokes (no diffusion), some pixels unchanged
  // (transparent, which stops the error), and a coarse palette, so that the
  // error is large and travels far. Heights below, at and above the thread
  // counts.
  for (const auto& [width, height] : {std::pair{97, 61}, std::pair{3, 2}, std::pair{1, 7}}) {
    PixelImage image = testing::PhotoPicture(width, height, 0.7);
    std::vector<std::uint8_t> changed(image.pixels.size(), 1);
    std::mt19937 rng(5);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (y > height / 3 && y < height / 2) image.At(x, y) = 0x406080;
        if (x % 23 == 5) image.At(x, y) = y % 2 == 0 ? 0 : 0xFFFFFF;
        if (rng() % 37 == 0) changed[static_cast<std::size_t>(y) * width + x] = 0;
      }
    }
    const ColorTable palette = {0x000000, 0xFFFFFF, 0x406080, 0xC02020, 0x20C020,
                                0x2020C0, 0x808080, 0xC0C040, 0x40C0C0};
    PixelMarks mask_one;
    std::vector<std::uint8_t> indices_one(image.pixels.size());
    DitherMask(image.pixels.data(), width, height, mask_one, 1);
    int marked_rows = 0;
    for (int y = 0; y < height; ++y) marked_rows += mask_one.NextMarked(y, 0, width) < width;
    ASSERT_NE(marked_rows, 0);
    NearestColor nearest(palette);
    RemapNearest(image.pixels.data(), changed.data(), &mask_one, width, height, palette, nearest,
                 kT, indices_one.data(), 1);
    for (const int threads : {2, 3, 5}) {
      SCOPED_TRACE(::testing::Message() << width << " x " << height << ", " << threads);
      PixelMarks mask;
      std::vector<std::uint8_t> indices(image.pixels.size());
      DitherMask(image.pixels.data(), width, height, mask, threads);
      EXPECT_TRUE(mask == mask_one);
      NearestColor fresh(palette);
      RemapNearest(image.pixels.data(), changed.data(), &mask, width, height, palette, fresh, kT,
                   indices.data(), threads);
      EXPECT_EQ(indices, indices_one);
    }
  }
}

TEST(GifRemapTest, NearColoursAreThoseWithinTheOwnErrorAndSlack) {
  // Squared distances from grey 100: entry 1 is 4 away, 2 is 9, 3 is 16,
  // 4 is 100.
  const ColorTable palette = {0x646464, 0x666464, 0x676464, 0x646864, 0x6E6464, 0x000000};
  constexpr int kTransparent = 6;
  const std::uint32_t grey = 0x646464;
  // The same colour under different own indices comes back to back, as
  // neighbouring pixels of a dithered area do.
  const std::vector<std::uint32_t> pixels = {grey, grey, grey, grey, grey};
  const std::vector<std::uint8_t> indices = {0, 4, 0, kTransparent, 2};
  const struct {
    int slack, weight;
    std::vector<std::vector<std::uint8_t>> expected;  // per pixel, nearest first
  } cases[] = {
      {4, 2, {{1}, {0, 1, 2, 3}, {1}, {}, {0, 1, 3}}},
      {0, 1, {{}, {0, 1, 2, 3}, {}, {}, {0, 1}}},
      {16, 1, {{1, 2, 3}, {0, 1, 2, 3}, {1, 2, 3}, {}, {0, 1, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "slack " << c.slack << " weight " << c.weight);
    NearestColor nearest(palette);
    NearColorAlternatives alternatives(pixels.data(), indices.data(), palette, nearest,
                                       kTransparent, c.slack, c.weight);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      std::uint8_t out[256];
      const int n = alternatives.Get(i, out);
      EXPECT_EQ(std::vector<std::uint8_t>(out, out + n), c.expected[i]) << "pixel " << i;
    }
  }
}

TEST(GifRemapTest, UnchangedPixelsContinueRunsOrTurnTransparent) {
  ExactPalette palette;
  const std::vector<std::uint32_t> pixels = {5, 5, 5, 7, 5, 9};
  const std::vector<std::uint8_t> changed = {1, 0, 0, 0, 1, 0};
  // The six pixels are the rectangle x 2..4, y 1..2 of a 70 x 3 picture,
  // whose marks tell which pixels the decoder shows exactly: all but the
  // last.
  PixelMarks shown;
  shown.Reset(70, 3, true);
  shown.Set(4, 2, false);
  ASSERT_TRUE(palette.Add(pixels.data(), changed.data(), pixels.size(), 255));
  std::vector<std::uint8_t> indices(6);
  const RectMarks rect{&shown, 2, 1, 3};
  RemapExact(pixels.data(), changed.data(), &rect, 6, palette, 1, indices.data());
  // Colour 5 is index 0, transparency 1; 7 and 9 are not in the palette.
  EXPECT_EQ(indices, (std::vector<std::uint8_t>{0, 0, 0, 1, 0, 1}));
  // The last pixel's colour is 5 too, but the decoder does not show it
  // exactly: it stays transparent.
  std::vector<std::uint32_t> last_five = pixels;
  last_five[5] = 5;
  RemapExact(last_five.data(), changed.data(), &rect, 6, palette, 1, indices.data());
  EXPECT_EQ(indices, (std::vector<std::uint8_t>{0, 0, 0, 1, 0, 1}));
  shown.Set(4, 2, true);
  RemapExact(last_five.data(), changed.data(), &rect, 6, palette, 1, indices.data());
  EXPECT_EQ(indices, (std::vector<std::uint8_t>{0, 0, 0, 1, 0, 0}));
}

// The marks of which pixels a decoder shows exactly, a bit a pixel, with
// rows that do not fill whole words.
TEST(GifRemapTest, PixelMarksFindAndSetAcrossWords) {
  PixelMarks marks;
  marks.Reset(130, 2, false);
  EXPECT_EQ(marks.NextMarked(0, 0, 130), 130);
  marks.SetRange(1, 60, 129);
  EXPECT_FALSE(marks.Get(59, 1));
  EXPECT_TRUE(marks.Get(60, 1));
  EXPECT_TRUE(marks.Get(128, 1));
  EXPECT_FALSE(marks.Get(129, 1));
  EXPECT_EQ(marks.NextMarked(0, 0, 130), 130) << "row 0 stays unmarked";
  EXPECT_EQ(marks.NextMarked(1, 0, 130), 60);
  EXPECT_EQ(marks.NextMarked(1, 0, 50), 50) << "none before the end asked";
  EXPECT_EQ(marks.NextMarked(1, 100, 130), 100);
  marks.Set(100, 1, false);
  EXPECT_EQ(marks.NextMarked(1, 100, 130), 101);
  // Whole runs across the words' ends, and the unmarked pixel just outside
  // or inside them.
  EXPECT_TRUE(marks.AllMarked(1, 60, 100));
  EXPECT_TRUE(marks.AllMarked(1, 101, 129));
  EXPECT_FALSE(marks.AllMarked(1, 59, 100));
  EXPECT_FALSE(marks.AllMarked(1, 60, 101));
  EXPECT_FALSE(marks.AllMarked(1, 101, 130));
  EXPECT_TRUE(marks.AllMarked(1, 70, 70)) << "an empty run";
  marks.Reset(130, 2, true);
  EXPECT_TRUE(marks.AllMarked(0, 0, 130));
  EXPECT_EQ(marks.NextMarked(0, 129, 130), 129);
  EXPECT_TRUE(marks.Get(129, 1));
  // A run across two word ends: every third pixel left as it is, the rest
  // cleared where i is even and marked where odd.
  marks.Reset(130, 2, false);
  marks.SetRange(1, 0, 130);
  marks.MarkRow(1, 5, 120, [](int i) { return i % 3 == 0 ? -1 : i % 2; });
  marks.MarkRow(0, 5, 120, [](int i) { return i % 3 == 0 ? -1 : i % 2; });
  for (int x = 0; x < 130; ++x) {
    const int i = x - 5;
    const bool inside = i >= 0 && i < 120;
    const bool left_alone = !inside || i % 3 == 0;
    EXPECT_EQ(marks.Get(x, 1), left_alone ? true : i % 2 == 1) << x;
    EXPECT_EQ(marks.Get(x, 0), left_alone ? false : i % 2 == 1) << x;
  }
}

}  // namespace
}  // namespace framelark
