// Palette stage: exact palettes and the quantisers, on small arrays.
#include "gif/palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "gif/gif_encoder.h"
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

TEST(GifPaletteTest, TheNearFormAnswersEveryIndexOfAFullPalette) {
  // 255 greys and a green as the 256th colour: the near form's table keeps
  // a byte a cell, and the last index must come back every time it is
  // asked, beside the others.
  ColorTable palette(256);
  for (std::uint32_t k = 0; k < 255; ++k) palette[k] = k * 0x010101u;
  palette[255] = 0x00FF00;
  NearestColor nearest(palette);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(nearest.FindNear(0x00FF00), 255);
    EXPECT_EQ(nearest.FindNear(0x03FC01), 255);
    EXPECT_EQ(nearest.FindNear(0x808080), 0x82);  // the cell's centre, 0x828282
    EXPECT_EQ(nearest.FindNear(0x000000), 2);
  }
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

// Anti-aliased text: ramps from a few ink colours to a white background,
// every level present, the background most common. A few hundred colours
// that fall into few cells of a coarse grid.
std::vector<std::uint32_t> TextRamps(int levels_per_ramp) {
  const std::uint32_t inks[] = {0x202020, 0x2E8B57, 0x1E5AC8, 0xC83232, 0x8A2BE2, 0xB8860B};
  std::vector<std::uint32_t> pixels(20000, 0xFFFFFF);
  for (const std::uint32_t ink : inks) {
    for (int level = 0; level < levels_per_ramp; ++level) {
      const auto mix = [&](int shift) {
        const int c = static_cast<int>((ink >> shift) & 0xFF);
        return static_cast<std::uint32_t>(c + (255 - c) * level / levels_per_ramp) << shift;
      };
      const std::uint32_t color = mix(16) | mix(8) | mix(0);
      // Solid ink and the lightest shades are the most common.
      const int count = level == 0 ? 400 : 5 + (level * 7) % 23;
      pixels.insert(pixels.end(), static_cast<std::size_t>(count), color);
    }
  }
  return pixels;
}

TEST(GifPaletteTest, ExactHistogramCountsEveryColourUpToItsLimit) {
  // A colour seen once among many pixels is kept even with a sample step.
  std::vector<std::uint32_t> pixels(100000, 0x102030);
  pixels[77777] = 0xABCDEF;
  for (int i = 0; i < 1000; i += 2) pixels[static_cast<std::size_t>(i)] = 0x000001;
  const ColorHistogram h = BuildHistogram(pixels.data(), nullptr, pixels.size(), 16, 100);
  ASSERT_TRUE(h.exact);
  ASSERT_EQ(h.cells.size(), 3u);
  EXPECT_EQ(h.total, pixels.size());
  for (const auto& cell : h.cells) {
    EXPECT_EQ(cell.count, cell.color == 0xABCDEF ? 1u : cell.color == 0x000001 ? 500u : 99499u);
  }
  // Past the limit: the grid's cells, and masked-out pixels never count.
  const std::vector<std::uint32_t> ramp = TextRamps(60);
  const ColorHistogram grid = BuildHistogram(ramp.data(), nullptr, ramp.size(), 1, 100);
  EXPECT_FALSE(grid.exact);
  std::vector<std::uint8_t> use(pixels.size(), 0);
  use[77777] = 1;
  const ColorHistogram one = BuildHistogram(pixels.data(), use.data(), pixels.size(), 1, 100);
  ASSERT_EQ(one.cells.size(), 1u);
  EXPECT_EQ(one.cells[0].color, 0xABCDEFu);
}

TEST(GifPaletteTest, FewColoursStayExact) {
  // Up to 255 distinct colours, however close, each gets its own entry.
  for (const int colours : {1, 2, 17, 200, 255}) {
    std::vector<std::uint32_t> pixels;
    for (int i = 0; i < colours; ++i) {
      const std::uint32_t c =
          0x808080u + static_cast<std::uint32_t>(i % 3 == 0 ? i : -i) * 0x000101u;
      pixels.insert(pixels.end(), static_cast<std::size_t>(1 + i % 5), c & 0xFFFFFF);
    }
    const ColorHistogram h =
        BuildHistogram(pixels.data(), nullptr, pixels.size(), 1, kMaxExactHistogramColors);
    ASSERT_TRUE(h.exact);
    ColorTable palette = QuantizeWu(h, 255);
    RefinePalette(h, palette, 32, 255);
    EXPECT_EQ(palette.size(), h.cells.size()) << colours;
    EXPECT_EQ(PaletteError(h, palette), 0.0) << colours;
  }
}

TEST(GifPaletteTest, RefinementIsNeverWorseThanItsStart) {
  std::mt19937 rng(3);
  std::vector<std::uint32_t> clusters, photo_like, noise;
  for (int i = 0; i < 30000; ++i) {
    const std::uint32_t centre = (i % 9) * 0x1C1C1Cu + (i % 4) * 0x300000u;
    clusters.push_back((centre + (rng() % 7) * 0x010101u) & 0xFFFFFF);
    noise.push_back(rng() & 0xFFFFFF);
  }
  const PixelImage photo = testing::PhotoPicture(160, 120, 0.4);
  photo_like = photo.pixels;
  const std::vector<std::uint32_t> text = TextRamps(70);
  struct Case {
    const char* name;
    const std::vector<std::uint32_t>* pixels;
    int colours;
  };
  const Case cases[] = {{"text ramps", &text, 255},   {"text ramps, 64", &text, 64},
                        {"clusters", &clusters, 255}, {"clusters, 16", &clusters, 16},
                        {"photo", &photo_like, 255},  {"noise", &noise, 255}};
  for (const Case& c : cases) {
    for (const std::size_t max_exact : {std::size_t{0}, kMaxExactHistogramColors}) {
      const ColorHistogram h =
          BuildHistogram(c.pixels->data(), nullptr, c.pixels->size(), 1, max_exact);
      const ColorTable start = QuantizeWu(h, c.colours);
      const double before = PaletteError(h, start);
      for (const int rounds : {0, 1, 2, 8, 32}) {
        ColorTable refined = start;
        RefinePalette(h, refined, rounds, static_cast<std::size_t>(c.colours));
        EXPECT_LE(refined.size(), static_cast<std::size_t>(c.colours));
        EXPECT_LE(PaletteError(h, refined), before)
            << c.name << (h.exact ? " exact" : " grid") << ", rounds " << rounds;
      }
      // A palette with a wasted entry (a repeated colour) and short of its
      // size gets better: the spare entries go where the fit is worst.
      ColorTable wasted = start;
      wasted.resize(wasted.size() / 2);
      wasted.push_back(wasted[0]);
      const double wasted_error = PaletteError(h, wasted);
      if (wasted_error > 0) {
        RefinePalette(h, wasted, 1, static_cast<std::size_t>(c.colours));
        EXPECT_LT(PaletteError(h, wasted), wasted_error) << c.name;
      }
    }
  }
}

TEST(GifPaletteTest, PalettesAreDeterministic) {
  // The same pixels give the same palette, whatever was quantised before
  // (the histograms keep their storage between calls).
  const std::vector<std::uint32_t> text = TextRamps(70);
  const PixelImage photo = testing::PhotoPicture(200, 100, 1.3);
  const auto palette_of = [](const std::vector<std::uint32_t>& pixels) {
    const ColorHistogram h =
        BuildHistogram(pixels.data(), nullptr, pixels.size(), 3, kMaxExactHistogramColors);
    ColorTable palette = QuantizeWu(h, 255);
    RefinePalette(h, palette, 32, 255);
    return palette;
  };
  const ColorTable text_first = palette_of(text);
  const ColorTable photo_first = palette_of(photo.pixels);
  EXPECT_EQ(palette_of(text), text_first);
  EXPECT_EQ(palette_of(photo.pixels), photo_first);
  // And so does the encoder: the same frames, the same file.
  const auto encode = [&]() {
    GifEncoder encoder(100, 200, "");
    PixelImage a(100, 200), b = photo;
    std::copy(text.end() - 20000, text.end(), a.pixels.begin());
    b.width = 100;
    b.height = 200;
    EXPECT_TRUE(encoder.AddImage(10, a));
    EXPECT_TRUE(encoder.AddImage(10, b));
    std::vector<std::uint8_t> bytes;
    std::FILE* f = std::tmpfile();
    EXPECT_TRUE(encoder.WriteTo(f));
    std::rewind(f);
    for (int ch; (ch = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(ch));
    std::fclose(f);
    return bytes;
  };
  EXPECT_EQ(encode(), encode());
}

TEST(GifPaletteTest, EncoderGivesAFewHundredColoursEveryEntry) {
  // Anti-aliased text of 6 x 60 levels: all 255 entries are used, and the
  // palette fits it far better than cells of a coarse grid would.
  const std::vector<std::uint32_t> text = TextRamps(60);
  PixelImage picture(200, 100, 0xFFFFFF);
  std::copy(text.end() - 20000, text.end(), picture.pixels.begin());
  GifEncoder encoder(200, 100, "", EncoderOptions{false});
  ASSERT_TRUE(encoder.AddImage(10, picture));
  EXPECT_FALSE(encoder.last_frame().exact);
  EXPECT_EQ(encoder.last_frame().colors, 255u);
  std::vector<std::uint8_t> bytes;
  std::FILE* f = std::tmpfile();
  ASSERT_TRUE(encoder.WriteTo(f));
  std::rewind(f);
  for (int ch; (ch = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(ch));
  std::fclose(f);
  const auto decoded = testing::DecodeWithGiflib(bytes);
  ASSERT_EQ(decoded.frames.size(), 1u);
  EXPECT_GT(testing::Psnr(decoded.frames[0], picture), 50.0);
}

}  // namespace
}  // namespace framelark
