// The canvas: its off-screen picture, what each drawing call leaves in it,
// and drawing from a worker thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "gif/cursor_file.h"
#include "tests/win32/test_support.h"

namespace platform::win32::testing {
namespace {

using framelark::PixelImage;

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kRed = 0xFF0000;  // as a pixel (0x00RRGGBB)
constexpr Colour kRedColour = 0x0000FF;   // as a colour (0x00BBGGRR)
constexpr std::uint32_t kBlue = 0x0000FF;
constexpr Colour kBlueColour = 0xFF0000;
constexpr int kMost = std::numeric_limits<int>::max();
constexpr int kLeast = std::numeric_limits<int>::min();

class CanvasTest : public ::testing::Test {
 protected:
  void SetUp() override { window_ = OpenWindow(OptionsAt(Rect{40, 40, 240, 200}), false); }

  Canvas& AddCanvas(int width, int height, Colour back = 0xFFFFFF, Colour pen = kRedColour,
                    int pen_width = 1) {
    ControlOptions options;
    options.name = "画板";
    options.place = Rect{0, 0, width, height};
    Canvas& canvas = window_->AddCanvas(options);
    CanvasStyle style;
    style.backColour = back;
    style.penColour = pen;
    style.penWidth = pen_width;
    style.keepsDrawing = true;
    canvas.SetStyle(style);
    return canvas;
  }

  std::unique_ptr<Window> window_;
};

// The picture of the outline from (left, top) to (right, bottom), both
// exclusive ends, on white.
PixelImage ExpectedOutline(int width, int height, int left, int top, int right, int bottom) {
  PixelImage image(width, height, kWhite);
  for (int x = left; x < right; ++x) {
    image.At(x, top) = kRed;
    image.At(x, bottom - 1) = kRed;
  }
  for (int y = top; y < bottom; ++y) {
    image.At(left, y) = kRed;
    image.At(right - 1, y) = kRed;
  }
  return image;
}

TEST_F(CanvasTest, RectangleIsAnOutlineWhateverTheCornerOrder) {
  struct Case {
    int x1, y1, x2, y2, pen_width;
  };
  const Case cases[] = {
      {2, 3, 8, 7, 1}, {8, 7, 2, 3, 1}, {8, 3, 2, 7, 1}, {2, 7, 8, 3, 1}, {2, 3, 8, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " pen " << c.pen_width);
    Canvas& canvas = AddCanvas(12, 10, 0xFFFFFF, kRedColour, c.pen_width);
    canvas.DrawRectangle(c.x1, c.y1, c.x2, c.y2);
    const PixelImage drawn = Pixels(canvas.Picture());
    const PixelImage expected = ExpectedOutline(12, 10, 2, 3, 8, 7);
    ASSERT_EQ(drawn.width, 12);
    ASSERT_EQ(drawn.height, 10);
    EXPECT_EQ(drawn.pixels, expected.pixels);
  }
}

TEST_F(CanvasTest, EllipseIsHollow) {
  Canvas& canvas = AddCanvas(40, 30);
  canvas.DrawEllipse(5, 5, 35, 25);
  const PixelImage drawn = Pixels(canvas.Picture());
  EXPECT_EQ(drawn.At(20, 15), kWhite);  // inside stays
  EXPECT_EQ(drawn.At(0, 0), kWhite);    // outside the box stays
  EXPECT_EQ(drawn.At(5, 15), kRed);     // leftmost point of the outline
  EXPECT_EQ(drawn.At(20, 5), kRed);     // topmost point
}

TEST_F(CanvasTest, PictureIsATopDown32BitFileWithTheXByteCleared) {
  Canvas& canvas = AddCanvas(5, 3);
  canvas.DrawPicture(0, 0, SolidBitmap(2, 2, 0x123456));
  const Bytes file = canvas.Picture();
  ASSERT_EQ(file.size(), framelark::kBitmapHeadersSize + 5 * 3 * 4);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(file[10], framelark::kBitmapHeadersSize);
  EXPECT_EQ(file[14], 40);
  EXPECT_EQ(file[18], 5);
  const std::int32_t height = static_cast<std::int32_t>(file[22] | file[23] << 8 | file[24] << 16 |
                                                        static_cast<std::uint32_t>(file[25]) << 24);
  EXPECT_EQ(height, -3);  // top-down
  EXPECT_EQ(file[28], 32);
  for (std::size_t i = framelark::kBitmapHeadersSize + 3; i < file.size(); i += 4) {
    ASSERT_EQ(file[i], 0) << "at byte " << i;
  }
  // B, G, R of the top-left pixel.
  EXPECT_EQ(file[54], 0x56);
  EXPECT_EQ(file[55], 0x34);
  EXPECT_EQ(file[56], 0x12);
  EXPECT_EQ(canvas.Picture(), file);

  // Pixels handed over with their X byte set read back without it.
  canvas.DrawImage(4, 2, PixelImage(1, 1, 0xFF654321u));
  EXPECT_EQ(canvas.Image().At(4, 2), 0x654321u);
  EXPECT_EQ(canvas.Image().At(0, 0), 0x123456u);
}

// A recording encodes each frame from the canvas's own pixels. They must be
// what was drawn on the drawing thread, GDI's too, with the X byte clear,
// and they must be the canvas itself rather than a copy.
TEST_F(CanvasTest, PixelsInPlaceAreWhatWasDrawnWithTheXByteClear) {
  Canvas& canvas = AddCanvas(64, 48);
  PixelImage image;
  framelark::PixelView view;
  std::thread worker([&] {
    canvas.DrawImage(0, 0, PixelImage(64, 48, 0xFF336699u));
    canvas.DrawEllipse(4, 4, 40, 30);
    canvas.WriteText(10, 20, "Framelark");
    canvas.DrawPicture(50, 40, SolidBitmap(8, 8, 0x00FF00));
    view = canvas.PixelsInPlace();
    image = framelark::CopyOfView(view);
  });
  worker.join();
  ASSERT_EQ(view.width, 64);
  ASSERT_EQ(view.height, 48);
  EXPECT_EQ(image.pixels, canvas.Image().pixels);
  std::uint32_t high = 0;
  for (const std::uint32_t p : image.pixels) high |= p >> 24;
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(image.At(0, 0), 0x336699u);
  EXPECT_EQ(image.At(55, 45), 0x00FF00u);
  EXPECT_NE(image.At(4, 17), 0x336699u) << "the ellipse's left edge";

  canvas.DrawImage(1, 1, PixelImage(1, 1, 0x123456));
  EXPECT_EQ(view.Row(1)[1], 0x123456u);
}

TEST_F(CanvasTest, StyleAndClearPaintBackColourThenBackgroundPicture) {
  Canvas& canvas = AddCanvas(6, 5, kBlueColour);
  EXPECT_EQ(Pixels(canvas.Picture()).pixels, PixelImage(6, 5, kBlue).pixels);

  canvas.SetBackgroundPicture(SolidBitmap(4, 3, 0x00FF00));
  canvas.DrawRectangle(0, 0, 6, 5);
  canvas.Clear();
  PixelImage expected(6, 5, kBlue);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) expected.At(x, y) = 0x00FF00;
  }
  EXPECT_EQ(Pixels(canvas.Picture()).pixels, expected.pixels);

  canvas.SetBackgroundPicture({});
  canvas.Clear();
  EXPECT_EQ(Pixels(canvas.Picture()).pixels, PixelImage(6, 5, kBlue).pixels);
}

TEST_F(CanvasTest, ResizingKeepsTheTopLeftAndFillsNewPartsWithBackColour) {
  Canvas& canvas = AddCanvas(4, 4, kBlueColour);
  canvas.DrawPicture(0, 0, SolidBitmap(4, 4, 0x00FF00));
  canvas.Move(Rect{0, 0, 6, 5});
  PixelImage expected(6, 5, kBlue);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) expected.At(x, y) = 0x00FF00;
  }
  const PixelImage grown = Pixels(canvas.Picture());
  EXPECT_EQ(grown.width, 6);
  EXPECT_EQ(grown.height, 5);
  EXPECT_EQ(grown.pixels, expected.pixels);
  EXPECT_EQ(canvas.Place(), (Rect{0, 0, 6, 5}));

  canvas.Move(Rect{10, 10, 12, 13});
  const PixelImage shrunk = Pixels(canvas.Picture());
  EXPECT_EQ(shrunk.width, 2);
  EXPECT_EQ(shrunk.height, 3);
  EXPECT_EQ(shrunk.pixels, PixelImage(2, 3, 0x00FF00).pixels);
}

// A 4-bit cursor file, 8 x 8: palette entry 1 is red; the mask leaves the
// left half out.
Bytes HalfMaskedCursor() {
  Bytes file = {0, 0, 2,  0, 1,  0,         // cursor directory, one image
                8, 8, 16, 0, 1,  0, 1, 0,   // 8 x 8, hotspot 1, 1
                0, 0, 0,  0, 22, 0, 0, 0};  // size (set below), offset 22
  const std::size_t image_at = file.size();
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&](std::uint16_t v) {
    file.push_back(static_cast<std::uint8_t>(v));
    file.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  put32(40);
  put32(8);
  put32(16);  // colour and mask
  put16(1);
  put16(4);
  for (int i = 0; i < 6; ++i) put32(0);
  for (int i = 0; i < 16; ++i) put32(i == 1 ? 0x00FF0000u : 0);  // palette: 1 is red
  for (int row = 0; row < 8; ++row) put32(0x11111111u);          // every pixel index 1
  for (int row = 0; row < 8; ++row) put32(0x000000F0u);          // left four left out
  const std::uint32_t size = static_cast<std::uint32_t>(file.size() - image_at);
  for (int i = 0; i < 4; ++i) file[14 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  return file;
}

// A picture whose every pixel differs, so that any shift shows.
PixelImage Gradient(int width, int height) {
  PixelImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.At(x, y) = 0x400000u | (y + 1) << 8 | (x + 1);
  }
  return image;
}

// `image` laid on `canvas` at (x, y) where it covers the canvas, through
// `opaque` when there is one; the rest of the canvas as it was.
PixelImage Laid(PixelImage canvas, std::int64_t x, std::int64_t y, const PixelImage& image,
                const std::vector<std::uint8_t>& opaque = {}) {
  for (int row = 0; row < image.height; ++row) {
    for (int column = 0; column < image.width; ++column) {
      const std::int64_t cx = x + column, cy = y + row;
      if (cx < 0 || cy < 0 || cx >= canvas.width || cy >= canvas.height) continue;
      if (!opaque.empty() && !opaque[static_cast<std::size_t>(row) * image.width + column]) {
        continue;
      }
      canvas.At(static_cast<int>(cx), static_cast<int>(cy)) = image.At(column, row);
    }
  }
  return canvas;
}

// Pictures at every side of the canvas, partly and wholly outside, near and
// as far as coordinates go, and larger than the canvas.
TEST_F(CanvasTest, PicturesAreClippedToTheCanvasWhereverTheyLie) {
  struct Case {
    int x, y, width, height;
  };
  const Case cases[] = {
      {1, 1, 3, 3},  // inside
      // partly outside, each side and the corners
      {-2, 1, 3, 3},
      {4, 1, 3, 3},
      {1, -2, 3, 3},
      {1, 3, 3, 3},
      {-2, -1, 3, 3},
      {4, 4, 3, 3},
      {5, -2, 3, 3},
      {-2, 4, 3, 3},
      // wholly outside, just beyond each edge and far beyond it
      {-3, 1, 3, 3},
      {6, 1, 3, 3},
      {1, -3, 3, 3},
      {1, 5, 3, 3},
      {7, 1, 3, 3},
      {-1000, 1, 3, 3},
      {1000, 1, 3, 3},
      {1, -1000, 3, 3},
      {1, 1000, 3, 3},
      {kLeast, 1, 3, 3},
      {kMost, 1, 3, 3},
      {1, kLeast, 3, 3},
      {1, kMost, 3, 3},
      {kMost, kMost, 3, 3},
      {kLeast, kLeast, 3, 3},
      {kMost - 1, kLeast + 1, 3, 3},
      // larger than the canvas
      {0, 0, 9, 8},
      {-2, -1, 9, 8},
      {-8, -7, 9, 8},  // its last pixel on the canvas's first
      {5, 4, 9, 8},    // its first pixel on the canvas's last
      {-9, 0, 9, 8},
      {0, -8, 9, 8},
      {kLeast + 3, kLeast + 3, 9, 8},
      {-3, 2, 40, 2},
      {2, -3, 2, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.width << " x " << c.height << " at " << c.x << ", " << c.y);
    Canvas& canvas = AddCanvas(6, 5);
    const PixelImage picture = Gradient(c.width, c.height);
    canvas.DrawPicture(c.x, c.y, framelark::WriteBitmapFile(picture));
    const PixelImage drawn = Pixels(canvas.Picture());
    ASSERT_EQ(drawn.width, 6);
    ASSERT_EQ(drawn.height, 5);
    EXPECT_EQ(drawn.pixels, Laid(PixelImage(6, 5, kWhite), c.x, c.y, picture).pixels);

    // The same pixels handed over as an image, and read back as one.
    Canvas& direct = AddCanvas(6, 5);
    direct.DrawImage(c.x, c.y, picture);
    EXPECT_EQ(direct.Image().pixels, drawn.pixels);
  }

  Canvas& canvas = AddCanvas(6, 5);
  canvas.DrawPicture(0, 0, Bytes{1, 2, 3});  // not a picture: nothing
  EXPECT_EQ(Pixels(canvas.Picture()).pixels, PixelImage(6, 5, kWhite).pixels);
}

TEST_F(CanvasTest, CursorFilesAreDrawnThroughTheirMask) {
  Canvas& canvas = AddCanvas(10, 10);
  canvas.DrawPicture(1, 1, HalfMaskedCursor());
  const PixelImage drawn = Pixels(canvas.Picture());
  PixelImage expected(10, 10, kWhite);
  for (int y = 1; y < 9; ++y) {
    for (int x = 5; x < 9; ++x) expected.At(x, y) = kRed;
  }
  EXPECT_EQ(drawn.pixels, expected.pixels);
}

// A cursor read once and drawn as pixels with its mask draws the same as
// its file; a mask of another size draws nothing.
TEST_F(CanvasTest, MaskedImagesDrawAsTheirCursorFileDoes) {
  const auto cursor = framelark::ReadCursorFile(HalfMaskedCursor());
  ASSERT_TRUE(cursor.has_value());
  for (const int x : {1, -5, 6}) {
    SCOPED_TRACE(x);
    Canvas& from_file = AddCanvas(10, 10);
    from_file.DrawPicture(x, 1, HalfMaskedCursor());
    Canvas& from_pixels = AddCanvas(10, 10);
    from_pixels.DrawMaskedImage(x, 1, cursor->image, cursor->opaque);
    EXPECT_EQ(from_pixels.Image().pixels, Pixels(from_file.Picture()).pixels);
  }
  Canvas& canvas = AddCanvas(10, 10);
  std::vector<std::uint8_t> short_mask = cursor->opaque;
  short_mask.pop_back();
  canvas.DrawMaskedImage(1, 1, cursor->image, short_mask);
  EXPECT_EQ(canvas.Image().pixels, PixelImage(10, 10, kWhite).pixels);
}

TEST_F(CanvasTest, CursorFilesAreClippedToTheCanvasThroughTheirMask) {
  // The cursor: red where its mask lets through, its right half.
  PixelImage cursor(8, 8, kRed);
  std::vector<std::uint8_t> opaque(64, 0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 4; x < 8; ++x) opaque[y * 8 + x] = 1;
  }
  const int at[][2] = {{-6, -6}, {4, 3},         {-5, 2},     {9, 9},         {-9, 0},
                       {0, -8},  {kMost - 2, 0}, {0, kLeast}, {kLeast, kMost}};
  for (const auto& p : at) {
    SCOPED_TRACE(::testing::Message() << "at " << p[0] << ", " << p[1]);
    Canvas& canvas = AddCanvas(10, 10);
    canvas.DrawPicture(p[0], p[1], HalfMaskedCursor());
    EXPECT_EQ(Pixels(canvas.Picture()).pixels,
              Laid(PixelImage(10, 10, kWhite), p[0], p[1], cursor, opaque).pixels);
  }
}

// The outline from (x1, y1) to (x2, y2), sorted, right and bottom
// exclusive, one pixel wide, where it lies on a white canvas.
PixelImage ClippedOutline(int width, int height, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                          std::int64_t y2) {
  const std::int64_t left = std::min(x1, x2), right = std::max(x1, x2) - 1;
  const std::int64_t top = std::min(y1, y2), bottom = std::max(y1, y2) - 1;
  PixelImage image(width, height, kWhite);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool across = x >= left && x <= right && (y == top || y == bottom);
      const bool down = y >= top && y <= bottom && (x == left || x == right);
      if (across || down) image.At(x, y) = kRed;
    }
  }
  return image;
}

TEST_F(CanvasTest, RectanglesAreClippedToTheCanvasWhereverTheyLie) {
  struct Case {
    int x1, y1, x2, y2;
  };
  const Case cases[] = {
      {-5, 3, 8, 7},          // the left side beyond the edge
      {3, -5, 8, 7},          // the top side beyond
      {3, 3, 20, 7},          // the right side beyond
      {3, 3, 8, 20},          // the bottom side beyond
      {-5, -5, 20, 20},       // around the canvas: nothing shows
      {30, 3, 40, 7},         // wholly to the right
      {3, -40, 8, -30},       // wholly above
      {kLeast, 2, kMost, 7},  // two lines across
      {2, kLeast, 8, kMost},  // two lines down
      {kMost, 7, kLeast, 2},  // the same, corners swapped
      {kLeast, kLeast, kMost, kMost},
      {3, 4, kMost, kMost},       // only the top-left corner's sides
      {kLeast, kLeast, 3, 4},     // only the bottom-right corner's sides
      {kMost - 1, 2, kMost, 7},   // far to the right
      {2, kLeast, 8, kLeast + 1}  // far above
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
    Canvas& canvas = AddCanvas(12, 10);
    canvas.DrawRectangle(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(Pixels(canvas.Picture()).pixels,
              ClippedOutline(12, 10, c.x1, c.y1, c.x2, c.y2).pixels);
  }
}

// Ellipses and text partly outside leave on the canvas what the same
// drawing leaves there on a larger canvas that reaches beyond it; far
// outside they leave nothing, at once.
TEST_F(CanvasTest, EllipsesAndTextAreClippedToTheCanvasWhereverTheyLie) {
  constexpr int kWidth = 14, kHeight = 12, kAround = 40;
  struct Case {
    const char* what;
    int x1, y1, x2, y2;  // the ellipse's box, or the text's point (x1, y1)
    bool text;
    bool shows;  // whether part of it lies on the canvas
  };
  const Case cases[] = {
      {"ellipse off the left", -8, 2, 6, 10, false, true},
      {"ellipse off the right", 8, 2, 22, 10, false, true},
      {"ellipse off the top", 2, -6, 12, 5, false, true},
      {"ellipse off the bottom", 2, 7, 12, 18, false, true},
      {"ellipse cut at every side", -2, -2, 16, 14, false, true},
      {"ellipse wholly to the left", -30, 2, -5, 10, false, false},
      {"ellipse as large as coordinates go", kLeast, kLeast, kMost, kMost, false, false},
      {"ellipse far to the right", kMost - 10, 0, kMost, 10, false, false},
      {"ellipse far above", 0, kLeast, 10, kLeast + 10, false, false},
      // Its top would cross the canvas as a nearly straight line; GDI would
      // work along millions of pixels of outline (Wine faults): left out.
      {"ellipse a million wide reaching in", -1000000, 5, 1000000, 2000000, false, false},
      {"text off the left", -12, 1, 0, 0, true, true},
      {"text off the right", 9, 1, 0, 0, true, true},
      {"text off the top", 1, -7, 0, 0, true, true},
      {"text off the bottom", 1, 6, 0, 0, true, true},
      {"text far to the left", kLeast, 1, 0, 0, true, false},
      {"text far to the right", kMost, 1, 0, 0, true, false},
      {"text far above", 1, kLeast, 0, 0, true, false},
      {"text far below", 1, kMost, 0, 0, true, false},
  };
  auto draw = [](Canvas& canvas, const Case& c, int shift) {
    if (c.text) {
      canvas.SetTextColour(kRedColour);
      canvas.WriteText(c.x1 + shift, c.y1 + shift, "W横");
    } else {
      canvas.DrawEllipse(c.x1 + shift, c.y1 + shift, c.x2 + shift, c.y2 + shift);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Canvas& canvas = AddCanvas(kWidth, kHeight);
    const DWORD start = GetTickCount();
    draw(canvas, c, 0);
    EXPECT_LT(GetTickCount() - start, 1000u);
    const PixelImage drawn = Pixels(canvas.Picture());
    ASSERT_EQ(drawn.width, kWidth);
    ASSERT_EQ(drawn.height, kHeight);
    if (!c.shows) {
      EXPECT_EQ(drawn.pixels, PixelImage(kWidth, kHeight, kWhite).pixels);
      continue;
    }
    Canvas& larger = AddCanvas(kWidth + 2 * kAround, kHeight + 2 * kAround);
    draw(larger, c, kAround);
    const PixelImage whole = Pixels(larger.Picture());
    PixelImage expected(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) expected.At(x, y) = whole.At(x + kAround, y + kAround);
    }
    EXPECT_NE(expected.pixels, PixelImage(kWidth, kHeight, kWhite).pixels) << "part shows";
    EXPECT_EQ(drawn.pixels, expected.pixels);
  }
}

TEST_F(CanvasTest, DrawingFarOutsideAShownCanvasKeepsItsPicture) {
  window_->SetVisible(true);
  Canvas& canvas = AddCanvas(60, 40, kBlueColour);
  canvas.Move(Rect{10, 10, 70, 50});
  Pump(50);
  canvas.DrawPicture(kMost - 2, 5, SolidBitmap(10, 10, 0x00FF00));
  canvas.DrawPicture(kLeast, kLeast, SolidBitmap(10, 10, 0x00FF00));
  canvas.DrawRectangle(kLeast, kLeast, kMost, kMost);
  canvas.DrawEllipse(kLeast, 0, kMost, 40);
  canvas.WriteText(kMost, kMost, "横");
  canvas.DrawPicture(-5, -5, SolidBitmap(10, 10, 0x00FF00));
  Pump(50);
  PixelImage expected(60, 40, kBlue);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) expected.At(x, y) = 0x00FF00;
  }
  EXPECT_EQ(Pixels(canvas.Picture()).pixels, expected.pixels);
  EXPECT_EQ(ScreenPixels(Rect{50, 50, 110, 90}).pixels, expected.pixels);
}

TEST_F(CanvasTest, TextIsDrawnInTheTextColourOnATransparentBackground) {
  Canvas& canvas = AddCanvas(80, 30, kBlueColour);
  canvas.SetTextColour(kRedColour);
  canvas.WriteText(4, 4, "W 中");
  const PixelImage drawn = Pixels(canvas.Picture());
  int red = 0;
  for (std::uint32_t pixel : drawn.pixels) {
    if (pixel == kRed) ++red;
    ASSERT_NE(pixel, kWhite) << "the text background was painted";
  }
  EXPECT_GT(red, 5);
  for (int x = 0; x < 80; ++x) EXPECT_EQ(drawn.At(x, 0), kBlue) << x;  // above the text
}

TEST_F(CanvasTest, ShownCanvasShowsItsPicture) {
  window_->SetVisible(true);
  Canvas& canvas = AddCanvas(60, 40, kBlueColour);
  canvas.Move(Rect{10, 10, 70, 50});
  Pump(50);
  canvas.DrawPicture(20, 10, SolidBitmap(10, 10, 0x00FF00));
  Pump(50);
  const PixelImage screen = ScreenPixels(Rect{50, 50, 110, 90});
  EXPECT_EQ(screen.At(0, 0), kBlue);
  EXPECT_EQ(screen.At(25, 15), 0x00FF00u);
  EXPECT_EQ(screen.At(59, 39), kBlue);
}

TEST_F(CanvasTest, AShownCanvasRepaintsWhatChangedSinceTheLastClear) {
  window_->SetVisible(true);
  Canvas& canvas = AddCanvas(100, 80, kBlueColour);
  canvas.Move(Rect{10, 10, 110, 90});
  canvas.SetBackgroundPicture(SolidBitmap(100, 80, 0x00FF00));
  canvas.Clear();
  Pump(50);
  auto shown = [] { return ScreenPixels(Rect{50, 50, 150, 130}); };
  EXPECT_EQ(shown().At(50, 40), 0x00FF00u);

  canvas.DrawRectangle(10, 10, 90, 70);
  canvas.WriteText(20, 30, "横：10 纵:10");
  Pump(50);
  EXPECT_EQ(shown().At(10, 40), kRed);

  // The next Clear repaints the sides of the rectangle and the text, not
  // the middle of the canvas.
  canvas.Clear();
  HWND hwnd = Hwnd(canvas.Handle());
  HRGN update = CreateRectRgn(0, 0, 0, 0);
  GetUpdateRgn(hwnd, update, FALSE);
  EXPECT_TRUE(PtInRegion(update, 10, 40));
  EXPECT_TRUE(PtInRegion(update, 25, 32));
  EXPECT_FALSE(PtInRegion(update, 60, 55));
  DeleteObject(update);
  Pump(50);
  const PixelImage cleared = shown();
  EXPECT_EQ(cleared.pixels, PixelImage(100, 80, 0x00FF00).pixels);

  // A new background picture shows everywhere at the next Clear.
  canvas.SetBackgroundPicture(SolidBitmap(100, 80, 0xFFFF00));
  canvas.Clear();
  Pump(50);
  EXPECT_EQ(shown().pixels, PixelImage(100, 80, 0xFFFF00).pixels);
}

TEST_F(CanvasTest, LosingTheMouseDuringAPressIsTold) {
  window_->SetVisible(true);
  Canvas& canvas = AddCanvas(60, 40);
  int downs = 0, ups = 0, losses = 0;
  canvas.onLeftDown = [&](int, int) { ++downs; };
  canvas.onLeftUp = [&] { ++ups; };
  canvas.onCaptureLost = [&] { ++losses; };
  HWND hwnd = Hwnd(canvas.Handle());
  std::unique_ptr<Window> other = OpenWindow(OptionsAt(Rect{300, 40, 340, 80}), true);

  // Pressed and released: the canvas lets go of the mouse itself.
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(GetCapture(), hwnd);
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(losses, 0);

  // Pressed, and another window takes the mouse before the release.
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SetCapture(Hwnd(other->Handle()));
  Pump(20);
  EXPECT_EQ(losses, 1);
  ReleaseCapture();
  Pump(20);
  EXPECT_EQ(losses, 1) << "told once";
  EXPECT_EQ(downs, 2);
  EXPECT_EQ(ups, 1);
}

TEST_F(CanvasTest, AWorkerDrawsAndReadsWhileTheGuiThreadPaints) {
  window_->SetVisible(true);
  Canvas& canvas = AddCanvas(120, 100, kBlueColour);
  canvas.SetBackgroundPicture(SolidBitmap(120, 100, 0x202020));
  std::atomic<int> rounds{0};
  std::atomic<bool> frames_whole{true};
  std::thread worker([&] {
    for (int i = 0; i < 150; ++i) {
      canvas.Clear();
      canvas.DrawRectangle(i % 50, 5, 60 + i % 50, 60);
      canvas.WriteText(3, 70, "帧 " + std::to_string(i));
      canvas.DrawPicture(i % 100, 80, SolidBitmap(16, 16, 0xFFFF00));
      const PixelImage frame = Pixels(canvas.Picture());
      if (frame.width != 120 || frame.height != 100) frames_whole = false;
      ++rounds;
    }
  });
  // The GUI thread keeps painting the canvas meanwhile.
  const bool done = PumpUntil(
      [&] {
        InvalidateRect(Hwnd(canvas.Handle()), nullptr, FALSE);
        return rounds == 150;
      },
      20000);
  worker.join();
  EXPECT_TRUE(done);
  EXPECT_TRUE(frames_whole);
}

}  // namespace
}  // namespace platform::win32::testing
