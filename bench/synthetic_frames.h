// Generated frames that the bench and the cross-build byte comparison
// (tests/wine/gifsame) feed to the GIF writer: a desktop with a moving
// window, a typing terminal and a ticking clock; photo-like content; and a
// picture placed on another size. Header only, portable C++.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "gif/bitmap_file.h"

namespace framelark::frames {

// A 1920 x 1080 desktop: gradient wallpaper, a terminal window that gets one
// more character per frame, and a window that moves every few frames.
class SyntheticScreen {
 public:
  SyntheticScreen() : wallpaper_(kWidth, kHeight) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const std::uint32_t r = 30 + x * 60 / kWidth, g = 60 + y * 80 / kHeight;
        const std::uint32_t b = 120 + (x + y) * 60 / (kWidth + kHeight);
        wallpaper_.At(x, y) = r << 16 | g << 8 | b;
      }
    }
  }

  PixelImage Frame(int n) const {
    PixelImage image = wallpaper_;
    // Terminal: dark box with light "characters".
    Box(image, 100, 100, 900, 600, 0x1E1E1E);
    for (int c = 0; c <= n % 2000; ++c) {
      const int col = c % 110, row = (c / 110) % 70;
      const int x = 110 + col * 8, y = 110 + row * 8;
      const unsigned pattern = static_cast<unsigned>(c * 2654435761u) >> 7;
      for (int py = 0; py < 7; ++py) {
        for (int px = 0; px < 6; ++px) {
          if ((pattern >> ((py * 6 + px) % 25)) & 1) image.At(x + px, y + py) = 0xD0D0D0;
        }
      }
    }
    // A dialog moving every third frame.
    const int step = n / 3;
    const int wx = 1000 + (step * 37) % 700, wy = 200 + (step * 23) % 500;
    Box(image, wx, wy, 400, 300, 0xECE9D8);
    Box(image, wx, wy, 400, 24, 0x0A246A);
    Box(image, wx + 300, wy + 250, 80, 30, 0xD4D0C8);
    // Clock seconds in the corner.
    Box(image, 1800, 1050, 100, 20, 0x202020);
    Box(image, 1800 + (n % 10) * 10, 1052, 8, 16, 0xFFFFFF);
    return image;
  }

  static constexpr int kWidth = 1920;
  static constexpr int kHeight = 1080;

 private:
  static void Box(PixelImage& image, int x0, int y0, int w, int h, std::uint32_t color) {
    const int left = std::clamp(x0, 0, image.width), right = std::clamp(x0 + w, 0, image.width);
    for (int y = std::max(0, y0); y < std::min(image.height, y0 + h); ++y) {
      std::fill(image.Row(y) + left, image.Row(y) + right, color);
    }
  }
  PixelImage wallpaper_;
};

// Smooth photo-like content of every colour; `phase` moves it.
inline PixelImage Photo(int width, int height, double phase) {
  PixelImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double v1 = std::sin(x * 0.011 + phase), v2 = std::sin((x + y) * 0.007 - phase);
      const double v3 = std::cos(y * 0.013 + phase * 0.5) + 0.1 * std::sin(x * 0.3 + y * 0.2);
      const auto channel = [](double v) {
        return static_cast<std::uint32_t>(std::lround(127.5 + 127.5 * std::clamp(v, -1.0, 1.0)));
      };
      image.At(x, y) = channel(v1) << 16 | channel(0.5 * (v2 + v3)) << 8 | channel(v1 * v3);
    }
  }
  return image;
}

// `tile` placed on a picture of another size: cut, or repeated to fill it.
inline PixelImage Tiled(const PixelImage& tile, int width, int height) {
  if (tile.width == width && tile.height == height) return tile;
  PixelImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      image.At(x, y) =
          tile.pixels[static_cast<std::size_t>(y % tile.height) * tile.width + x % tile.width];
  }
  return image;
}

// The synthetic screen with all of its terminal's text changed, as when a
// window covering everything redraws: light characters turn dark and the
// dark background light.
inline PixelImage InvertedText(const PixelImage& screen) {
  PixelImage image = screen;
  for (auto& p : image.pixels) {
    if (p == 0xD0D0D0)
      p = 0x1E1E1E;
    else if (p == 0x1E1E1E)
      p = 0xD0D0D0;
  }
  return image;
}

}  // namespace framelark::frames
