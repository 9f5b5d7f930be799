// A quantised frame's per-pixel work is shared by several threads: the file
// must not depend on how many. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "gif/gif_encoder.h"

namespace framelark {
namespace {

// Smooth colours under fine noise (far more than 256 colours, dithered),
// with a window of flat colour and sharp text-like strokes that moves.
PixelImage Picture(int width, int height, double phase, int window_x) {
  PixelImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double v1 = std::sin(x * 0.04 + phase), v2 = std::sin((x + y) * 0.025 - phase);
      const double v3 = std::cos(y * 0.06 + phase * 0.5) + 0.1 * std::sin(x * 0.3 + y * 0.2);
      const auto channel = [](double v) {
        const double c = 127.5 + 127.5 * v;
        return static_cast<std::uint32_t>(c < 0 ? 0 : c > 255 ? 255 : std::lround(c));
      };
      image.At(x, y) = channel(v1) << 16 | channel(0.5 * (v2 + v3)) << 8 | channel(v1 * v3);
    }
  }
  for (int y = height / 4; y < height * 3 / 4; ++y) {
    for (int x = window_x; x < window_x + width / 3 && x < width; ++x) {
      image.At(x, y) = (x * 7 + y * 3) % 11 == 0 ? 0x202020 : 0xF0F0F0;
    }
  }
  return image;
}

std::vector<std::uint8_t> Encode(const std::vector<PixelImage>& frames, int threads) {
  EncoderOptions options;
  options.threads = threads;
  GifEncoder encoder(frames[0].width, frames[0].height, "", options);
  for (const PixelImage& frame : frames) EXPECT_TRUE(encoder.AddImage(10, frame));
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return {};
  EXPECT_TRUE(encoder.WriteTo(file));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::ftell(file)));
  std::rewind(file);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  return bytes;
}

TEST(QuantiserThreadsTest, TheFileIsTheSameWhateverTheThreadCount) {
  constexpr int kWidth = 240, kHeight = 150;
  std::vector<PixelImage> frames;
  // The whole picture; then all of it changed but the window (a quantised
  // rectangle with transparency, the window's pixels shown exactly).
  frames.push_back(Picture(kWidth, kHeight, 0.0, 10));
  frames.push_back(Picture(kWidth, kHeight, 0.3, 10));
  // Two blocks far apart: quantised, most of the rectangle unchanged.
  PixelImage blocks = frames.back();
  const PixelImage other = Picture(kWidth, kHeight, 0.9, 10);
  for (const auto& [x0, y0] : {std::pair{5, 5}, std::pair{180, 100}}) {
    for (int y = y0; y < y0 + 40; ++y) {
      for (int x = x0; x < x0 + 40; ++x) blocks.At(x, y) = other.At(x, y);
    }
  }
  frames.push_back(blocks);
  frames.push_back(Picture(kWidth, kHeight, 0.6, 120));

  const std::vector<std::uint8_t> one = Encode(frames, 1);
  ASSERT_FALSE(one.empty());
  for (const int threads : {2, 4}) {
    EXPECT_EQ(Encode(frames, threads), one) << threads << " threads";
  }
}

}  // namespace
}  // namespace framelark
