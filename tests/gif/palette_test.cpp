// Palette stage: exact palettes and the quantisers, on small arrays.
#include "gif/palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "gif/remap.h"
#include "tests/gif/gif_test_support.h"

namespace framelark {
namespace {

TEST(GifPaletteTest, ExactPaletteStopsPastItsLimit) {
  std::vector<std::uint32_t> pixels;
  for (std::uint32_t i = 0; i < 300; ++i) pixels.push_back(i * 0x010203 & 0xFFFFFF);
  ExactPalette palette;
  EXPECT_TRUE(palette.Add(pixels.data(), nullptr, 256, 256));
  EXPECT_EQ(palette.size(), 256u);
  for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(palette.IndexOf(pixels[i]), static_cast<int>(i));
  EXPECT_EQ(palette.IndexOf(pixels[299]), -1);
  palette.Clear();
  EXPECT_FALSE(palette.Add(pixels.data(), nullptr, 257, 256));
  // Masked-out pixels do not count.
  std::vector<std::uint8_t> use(300, 0);
  use[5] = use[299] = 1;
  palette.Clear();
  EXPECT_TRUE(palette.Add(pixels.data(), use.data(), 300, 2));
  EXPECT_EQ(palette.colors(), (ColorTable{pixels[5], pixels[299]}));
}

TEST(GifPaletteTest, QuantiserFindsClustersAndNearestSearchIsExact) {
  // Four tight clusters of colours: four palette entries reach them all.
  std::mt19937 rng(5);
  const std::uint32_t centres[] = {0x204080, 0xE0C020, 0x10F010, 0x808080};
  std::vector<std::uint32_t> pixels;
  for (int i = 0; i < 4000; ++i) {
    const std::uint32_t c = centres[i % 4];
    const auto jitter = [&](int shift) {
      return static_cast<std::uint32_t>(
                 std::clamp<int>(((c >> shift) & 0xFF) + rng() % 5 - 2, 0, 255))
             << shift;
    };
    pixels.push_back(jitter(16) | jitter(8) | jitter(0));
  }
  const ColorHistogram histogram = BuildHistogram(pixels.data(), nullptr, pixels.size());
  ColorTable palette = QuantizeWu(histogram, 4);
  RefinePalette(histogram, palette, 5);
  ASSERT_EQ(palette.size(), 4u);
  EXPECT_LT(PaletteError(histogram, palette), 8.0);
  // The sorted search agrees with a plain scan.
  ColorTable big = QuantizeWu(
      BuildHistogram(testing::PhotoPicture(64, 64, 1).pixels.data(), nullptr, 64 * 64), 255);
  NearestColor nearest(big);
  for (int i = 0; i < 5000; ++i) {
    const std::uint32_t c = rng() & 0xFFFFFF;
    int best = 0;
    for (std::size_t k = 1; k < big.size(); ++k) {
      if (ColorDistance(c, big[k]) < ColorDistance(c, big[best])) best = static_cast<int>(k);
    }
    EXPECT_EQ(ColorDistance(c, big[nearest.Nearest(c)]), ColorDistance(c, big[best]));
    // The cell-list form is exact too.
    EXPECT_EQ(ColorDistance(c, big[nearest.Find(c)]), ColorDistance(c, big[best]));
    // The near form is off by at most the reach of its small cell: two
    // levels per channel each way from the point the cell is answered for.
    const double reach = 2 * 2 * std::sqrt(3.0);
    EXPECT_LE(std::sqrt(ColorDistance(c, big[nearest.FindNear(c)])),
              std::sqrt(ColorDistance(c, big[best])) + reach + 1e-9)
        << std::hex << c;
  }
  // Palette colours always map to themselves.
  for (std::size_t k = 0; k < big.size(); ++k) EXPECT_EQ(big[nearest.Find(big[k])], big[k]);
}

TEST(GifPaletteTest, QuantisersBeatAUniformPalette) {
  // Two kinds of histogram: a few hundred cells along a colour curve (cut on
  // the cells) and tens of thousands spread through the cube (cut on the
  // grid). Either way 252 chosen colours beat a 6 x 7 x 6 uniform palette.
  std::mt19937 rng(9);
  std::vector<std::uint32_t> curve, cube;
  for (int i = 0; i < 40000; ++i) {
    const double t = (rng() % 10000) / 10000.0 * 6.283;
    const auto ch = [](double v) {
      return static_cast<std::uint32_t>(127.5 + 127.5 * std::sin(v));
    };
    curve.push_back(ch(t) << 16 | ch(t + 2.1) << 8 | ch(t + 4.2));
    cube.push_back(rng() & 0xFFFFFF);
  }
  ColorTable uniform;
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 7; ++g) {
      for (int b = 0; b < 6; ++b) {
        uniform.push_back(static_cast<std::uint32_t>(r * 51) << 16 |
                          static_cast<std::uint32_t>(g * 42) << 8 |
                          static_cast<std::uint32_t>(b * 51));
      }
    }
  }
  for (const auto* pixels : {&curve, &cube}) {
    const ColorHistogram histogram = BuildHistogram(pixels->data(), nullptr, pixels->size());
    ColorTable palette = QuantizeWu(histogram, 252);
    EXPECT_LE(palette.size(), 252u);
    const double error = PaletteError(histogram, palette);
    EXPECT_LT(error, PaletteError(histogram, uniform) * (pixels == &curve ? 0.1 : 0.9))
        << histogram.cells.size() << " cells";
  }
}

}  // namespace
}  // namespace framelark
