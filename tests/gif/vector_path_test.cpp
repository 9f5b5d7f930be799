// The SSE2 forms of the encoder's hot loops against their plain forms: the
// same candidate lists, dither masks, indices and files, bit for bit.
#include "gif/vector_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "gif/gif_encoder.h"
#include "gif/remap.h"

namespace framelark {
namespace {

// Runs `work` once with the plain forms and once with the SSE2 forms.
template <typename Work>
void BothForms(Work work) {
  EnableVectorPath(false);
  work(false);
  EnableVectorPath(true);
  work(true);
}

class GifVectorPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if !FRAMELARK_SSE2
    GTEST_SKIP() << "built without SSE2: only the plain forms exist";
#endif
  }
  void TearDown() override { EnableVectorPath(true); }
};

// Smooth photo-like areas, flat areas, sharp edges and noise.
PixelImage MixedPicture(int width, int height, double phase, std::uint32_t seed) {
  PixelImage image(width, height);
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto level = [](double v) {
        return static_cast<std::uint32_t>(std::lround(127.5 + 127.4 * std::sin(v)));
      };
      std::uint32_t c = level(x * 0.013 + phase) << 16 | level((x + y) * 0.009 - phase) << 8 |
                        level(y * 0.017 + 2 * phase);
      if (y % 50 < 6) c = 0x303030;                    // flat band
      if (x % 41 == 3) c = y % 2 == 0 ? 0 : 0xFFFFFF;  // sharp lines
      if (rng() % 29 == 0) c ^= rng() & 0x070707;      // grain
      image.At(x, y) = c;
    }
  }
  return image;
}

ColorTable RandomPalette(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  ColorTable palette(size);
  for (auto& c : palette) c = rng() & 0xFFFFFFu;
  return palette;
}

TEST_F(GifVectorPathTest, CellCandidatesAreTheSameList) {
  ColorTable repeated = RandomPalette(40, 7);
  for (std::size_t i = 0; i < 40; i += 3) repeated[i] = repeated[0];  // ties by index
  ColorTable greys;
  for (int v = 0; v < 256; v += 2) greys.push_back(static_cast<std::uint32_t>(v * 0x010101));
  const ColorTable palettes[] = {RandomPalette(255, 1),
                                 RandomPalette(256, 2),
                                 RandomPalette(9, 3),
                                 {0x808080},
                                 {0x000000, 0xFFFFFF},
                                 repeated,
                                 greys};
  for (const ColorTable& palette : palettes) {
    SCOPED_TRACE(::testing::Message() << palette.size() << " colours");
    std::vector<std::vector<std::uint8_t>> lists[2];
    std::vector<std::vector<std::uint32_t>> bounds[2];
    BothForms([&](bool vector) {
      NearestColor nearest(palette);
      // Every cell of 8 x 8 x 8, asked through a colour inside it.
      for (std::uint32_t cell = 0; cell < (1u << 15); ++cell) {
        const std::uint32_t color = (cell >> 10) << 19 | ((cell >> 5) & 31) << 11 |
                                    (cell & 31) << 3 | (cell * 5 & 0x070707);
        int count = 0;
        const std::uint8_t* list = nearest.Candidates(color, count);
        const std::uint32_t* least = nearest.LeastDistances(list);
        lists[vector].emplace_back(list, list + count);
        bounds[vector].emplace_back(least, least + count);
      }
    });
    EXPECT_TRUE(lists[0] == lists[1]);
    EXPECT_TRUE(bounds[0] == bounds[1]);
  }
}

TEST_F(GifVectorPathTest, DitherMaskIsTheSame) {
  // Widths below, at and around the sixteen pixels a step takes.
  for (const int width : {1, 2, 15, 16, 17, 33, 64, 131}) {
    const int height = width == 1 ? 40 : 23;
    SCOPED_TRACE(::testing::Message() << width << " x " << height);
    const PixelImage image = MixedPicture(width, height, 0.4, static_cast<std::uint32_t>(width));
    PixelMarks masks[2];
    BothForms([&](bool vector) {
      DitherMask(image.pixels.data(), width, height, masks[vector], width > 60 ? 2 : 1);
    });
    EXPECT_TRUE(masks[0] == masks[1]);
    int marked = 0;
    for (int y = 0; y < height; ++y) marked += masks[1].NextMarked(y, 0, width) < width;
    if (width > 60) {
      EXPECT_GT(marked, 0);
    }
  }
}

TEST_F(GifVectorPathTest, RemappedIndicesAreTheSame) {
  // A coarse palette leaves large errors to diffuse, in both signs; some
  // pixels unchanged, with and without a transparent index.
  const int width = 257, height = 61;
  const PixelImage image = MixedPicture(width, height, 1.1, 5);
  const ColorTable palette = RandomPalette(24, 11);
  std::vector<std::uint8_t> changed(image.pixels.size(), 1);
  std::mt19937 rng(3);
  for (auto& c : changed) c = rng() % 13 != 0;
  PixelMarks mask;
  DitherMask(image.pixels.data(), width, height, mask, 1);
  for (const int transparent : {-1, 24}) {
    for (const int threads : {1, 2, 3}) {
      SCOPED_TRACE(::testing::Message()
                   << "transparent " << transparent << ", " << threads << " threads");
      std::vector<std::uint8_t> indices[2];
      BothForms([&](bool vector) {
        NearestColor nearest(palette);
        indices[vector].assign(image.pixels.size(), 0);
        RemapNearest(image.pixels.data(), changed.data(), &mask, width, height, palette, nearest,
                     transparent, indices[vector].data(), threads);
      });
      EXPECT_EQ(indices[0], indices[1]);
    }
  }
}

TEST_F(GifVectorPathTest, FilesAreTheSame) {
  // Photo-like frames large enough to be shared by threads, one changed
  // completely and one in part.
  const int width = 1024, height = 1024;
  const PixelImage first = MixedPicture(width, height, 0.0, 1);
  const PixelImage second = MixedPicture(width, height, 0.3, 2);
  PixelImage third = second;
  for (int y = 200; y < 700; ++y) {
    for (int x = 100; x < 900; ++x) third.At(x, y) = first.At(x, y) ^ 0x0A0000u;
  }
  std::vector<std::uint8_t> files[2];
  BothForms([&](bool vector) {
    EncoderOptions options;
    options.threads = 2;
    GifEncoder encoder(width, height, "", options);
    ASSERT_TRUE(encoder.AddImage(10, first));
    ASSERT_TRUE(encoder.AddImage(10, second));
    ASSERT_TRUE(encoder.AddImage(10, third));
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(encoder.WriteTo(out));
    const long size = std::ftell(out);
    files[vector].resize(static_cast<std::size_t>(size));
    std::rewind(out);
    ASSERT_EQ(std::fread(files[vector].data(), 1, files[vector].size(), out), files[vector].size());
    std::fclose(out);
  });
  EXPECT_GT(files[0].size(), 100000u);
  EXPECT_TRUE(files[0] == files[1]);
}

}  // namespace
}  // namespace framelark
