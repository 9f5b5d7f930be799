// Palette stage: quantised palettes keep the exact colours screen content is
// made of.
#include "gif/palette.h"

#include <gtest/gtest.h>

#include <vector>

#include "gif/remap.h"

namespace framelark {
namespace {

std::vector<std::uint32_t> Repeat(std::uint32_t color, int count) {
  return std::vector<std::uint32_t>(static_cast<std::size_t>(count), color);
}

void Append(std::vector<std::uint32_t>& to, const std::vector<std::uint32_t>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

TEST(GifPaletteTest, EntriesSnapToTheColourMostOfTheirPixelsHave) {
  // Entry 0 serves a white background with a few anti-aliased near-whites;
  // entry 1 a dark gradient without any dominant colour; entry 2 a colour
  // that has exactly half of its pixels, which is no majority.
  std::vector<std::uint32_t> pixels;
  Append(pixels, Repeat(0xFFFFFF, 60));
  Append(pixels, Repeat(0xF4F4F4, 25));
  Append(pixels, Repeat(0xEAEAEA, 15));
  for (std::uint32_t level = 0; level < 40; ++level) pixels.push_back(0x101010 + level * 0x010101);
  Append(pixels, Repeat(0x2060C0, 10));
  Append(pixels, Repeat(0x2464C4, 5));
  Append(pixels, Repeat(0x2868C8, 5));
  ColorTable palette = {0xF8F8F8, 0x242424, 0x2363C3};
  NearestColor nearest(palette);
  SnapToDominantColors(pixels.data(), nullptr, pixels.size(), 1, palette, nearest);
  EXPECT_EQ(palette, (ColorTable{0xFFFFFF, 0x242424, 0x2363C3}));
  // `nearest` follows the new palette.
  EXPECT_EQ(nearest.Find(0xFFFFFF), 0);
  EXPECT_EQ(palette[static_cast<std::size_t>(nearest.Find(0xFEFEFE))], 0xFFFFFFu);
}

TEST(GifPaletteTest, SnapCountsOnlyTheUsedAndSampledPixels) {
  // 0xF0F0F0 has the majority of all pixels, 0xFFFFFF that of the used
  // ones (every fifth pixel).
  std::vector<std::uint32_t> pixels;
  std::vector<std::uint8_t> use;
  for (int i = 0; i < 50; ++i) {
    pixels.push_back(i % 5 == 0 ? 0xFFFFFF : 0xF0F0F0);
    use.push_back(i % 5 == 0 ? 1 : 0);
  }
  ColorTable palette = {0xF8F8F8};
  NearestColor nearest(palette);
  SnapToDominantColors(pixels.data(), use.data(), pixels.size(), 1, palette, nearest);
  EXPECT_EQ(palette, ColorTable{0xFFFFFF});
  // With step 2 every other pixel counts: 0xF0F0F0 where i % 5 != 0.
  palette = {0xF8F8F8};
  nearest.Reset(palette);
  SnapToDominantColors(pixels.data(), nullptr, pixels.size(), 2, palette, nearest);
  EXPECT_EQ(palette, ColorTable{0xF0F0F0});
}

}  // namespace
}  // namespace framelark
