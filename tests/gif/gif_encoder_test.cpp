// The encoder as a whole: what its stages add up to for a frame.
#include "gif/gif_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <vector>

#include "gif/gif_decoder.h"
#include "tests/gif/allocation_watch.h"
#include "tests/gif/gif_test_support.h"

namespace framelark {
namespace {

// Lines of anti-aliased "text" in six colours on white, far more than 256
// colours in all; `first` is the line shown at the top.
PixelImage ColouredText(int width, int height, int first) {
  PixelImage image(width, height, 0xFFFFFF);
  const std::uint32_t hues[] = {0x202020, 0x2050C0, 0x20A040, 0xC03030, 0x8030A0, 0x108090};
  constexpr int kLine = 14, kCell = 8;
  for (int line = 0; line * kLine + kLine <= height; ++line) {
    const unsigned text = static_cast<unsigned>(first + line) * 2654435761u;
    for (int cell = 0; (cell + 1) * kCell <= width; ++cell) {
      const unsigned glyph = (text >> (cell % 13)) * 40503u + static_cast<unsigned>(cell) * 977u;
      const std::uint32_t hue = hues[(glyph >> 3) % 6];
      for (int y = 2; y < kLine - 2; ++y) {
        for (int x = 1; x < kCell - 1; ++x) {
          const unsigned h = (glyph >> ((x * 3 + y) % 17)) ^ (static_cast<unsigned>(x * y) * 31u);
          if (h % 3 != 0) continue;
          // Coverage of the pixel: full inside strokes, partial on edges.
          const unsigned cover = h % 7 == 0 ? 255u : 60u + (h * 7u) % 190u;
          std::uint32_t c = 0;
          for (int shift = 0; shift < 24; shift += 8) {
            const unsigned ink = (hue >> shift) & 0xFF;
            c |= (ink * cover + 255u * (255u - cover)) / 255u << shift;
          }
          image.At(cell * kCell + x, line * kLine + y) = c;
        }
      }
    }
  }
  return image;
}

TEST(GifEncoderTest, ScrolledTextOfManyColoursCostsNoMoreThanDrawingItAfresh) {
  // A terminal scrolls by one line: the frame stores the difference, where
  // the old text's outline must not be coded on top of the new text. The
  // white background stays exact throughout.
  constexpr int kWidth = 320, kHeight = 196;
  const PixelImage before = ColouredText(kWidth, kHeight, 0);
  const PixelImage after = ColouredText(kWidth, kHeight, 1);
  ExactPalette colors;
  ASSERT_FALSE(colors.Add(after.pixels.data(), nullptr, after.pixels.size(), 256));

  GifEncoder scrolled(kWidth, kHeight, "");
  ASSERT_TRUE(scrolled.AddImage(10, before));
  ASSERT_TRUE(scrolled.AddImage(10, after));
  const std::size_t difference_bytes = scrolled.last_frame().bytes;
  EXPECT_FALSE(scrolled.last_frame().exact);
  GifEncoder fresh(kWidth, kHeight, "");
  ASSERT_TRUE(fresh.AddImage(10, after));
  // The scrolled frame may carry a local colour table the first frame does
  // not need.
  EXPECT_LE(difference_bytes, fresh.last_frame().bytes + 3 * 256 + fresh.last_frame().bytes / 20);

  testing::ScratchFolder folder;
  ASSERT_TRUE(scrolled.Save(folder.File("scrolled.gif")));
  const auto gif = testing::DecodeWithGiflib(testing::ReadFileBytes(folder.File("scrolled.gif")));
  ASSERT_TRUE(gif.ok);
  ASSERT_EQ(gif.frames.size(), 2u);
  const PixelImage* sources[] = {&before, &after};
  for (std::size_t f = 0; f < 2; ++f) {
    const PixelImage& source = *sources[f];
    std::size_t wrong_white = 0;
    for (std::size_t i = 0; i < source.pixels.size(); ++i) {
      wrong_white += source.pixels[i] == 0xFFFFFF && gif.frames[f].pixels[i] != 0xFFFFFF;
    }
    EXPECT_EQ(wrong_white, 0u) << "frame " << f;
    EXPECT_GT(testing::Psnr(source, gif.frames[f]), 40.0) << "frame " << f;
  }
}

TEST(GifEncoderTest, ScrolledTextBesideAPhotoKeepsItsBackgroundOnEveryThreadCount) {
  // The same scroll with a photo playing beside the text: a frame of far
  // more colours, whose remap and coder share the threads. The unchanged
  // white that the decoder shows already is coded as white where that
  // makes longer runs, whether the rows are coded as the remap does them or
  // after it: the file is the same on one thread and on two, and no larger
  // than the frame drawn afresh.
  constexpr int kWidth = 320, kHeight = 196, kPhoto = 120;
  const auto frame = [&](int line, double phase) {
    PixelImage image = ColouredText(kWidth, kHeight, line);
    const PixelImage photo = testing::PhotoPicture(kPhoto, kHeight, phase);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kPhoto; ++x) image.At(kWidth - kPhoto + x, y) = photo.At(x, y);
    }
    return image;
  };
  const PixelImage before = frame(0, 0.0), after = frame(1, 0.4);
  std::vector<std::uint8_t> files[2];
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    EncoderOptions options;
    options.threads = threads;
    GifEncoder scrolled(kWidth, kHeight, "", options);
    ASSERT_TRUE(scrolled.AddImage(10, before));
    ASSERT_TRUE(scrolled.AddImage(10, after));
    EXPECT_TRUE(scrolled.last_frame().transparent);
    GifEncoder fresh(kWidth, kHeight, "", options);
    ASSERT_TRUE(fresh.AddImage(10, after));
    EXPECT_LE(scrolled.last_frame().bytes, fresh.last_frame().bytes + 3 * 256);

    testing::ScratchFolder folder;
    ASSERT_TRUE(scrolled.Save(folder.File("scrolled.gif")));
    files[threads - 1] = testing::ReadFileBytes(folder.File("scrolled.gif"));
    const auto gif = testing::DecodeWithGiflib(files[threads - 1]);
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.frames.size(), 2u);
    std::size_t wrong_white = 0;
    for (std::size_t i = 0; i < after.pixels.size(); ++i) {
      wrong_white += after.pixels[i] == 0xFFFFFF && gif.frames[1].pixels[i] != 0xFFFFFF;
    }
    EXPECT_EQ(wrong_white, 0u);
  }
  EXPECT_EQ(files[0], files[1]);
}

// A frame of the picture's size is read where it is, its changed rows
// straight from it or, for a rectangle narrower than the picture, from a
// copy; one with bits above its colours goes through a copy of the
// encoder's own. Whichever way, what is decoded is what was given, also
// for a picture large enough that the encoder frees its scratch after each
// frame.
TEST(GifEncoderTest, FramesDecodeAsGivenWhicheverWayTheyAreRead) {
  for (const auto& [width, height] : {std::pair{64, 40}, std::pair{1100, 1000}}) {
    SCOPED_TRACE(width);
    std::vector<PixelImage> frames;
    frames.push_back(testing::ScreenPicture(width, height, 3));
    PixelImage rows = frames.back();  // whole rows change
    for (int x = 0; x < width; ++x) rows.At(x, height / 4) = 0x0000FF;
    frames.push_back(rows);
    PixelImage spot = rows;  // a small rectangle inside
    spot.At(width / 2, height / 2) = 0x00FF00;
    spot.At(width / 2 + 3, height / 2 + 2) = 0x00FF00;
    frames.push_back(spot);
    PixelImage high = spot;  // the same colours with bits above them
    for (auto& p : high.pixels) p |= 0xFF000000u;
    high.At(5, 5) = 0xFFFF0000u;
    frames.push_back(high);
    frames.push_back(testing::PhotoPicture(width, height, 0.3));
    frames.push_back(frames[2]);

    testing::ScratchFolder folder;
    GifEncoder encoder(width, height, "");
    for (const PixelImage& frame : frames) ASSERT_TRUE(encoder.AddImage(10, frame));
    ASSERT_TRUE(encoder.Save(folder.File("a.gif")));
    DecodedGif gif;
    ASSERT_TRUE(DecodeGif(testing::ReadFileBytes(folder.File("a.gif")), gif));
    ASSERT_EQ(gif.frames.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      if (i == 4) continue;  // quantised: not exact
      PixelImage expected = frames[i];
      for (auto& p : expected.pixels) p |= 0xFF000000u;
      EXPECT_EQ(testing::FirstDifference(expected, gif.frames[i].image), "") << i;
    }
  }
}

// A large change across most of the picture's width is stored in whole
// rows, read where they lie; but not when the unchanged columns it gains
// would take the index a frame of 256 exact colours needs.
TEST(GifEncoderTest, LargeChangesAreWidenedToWholeRowsUnlessThatCostsExactness) {
  constexpr int kWidth = 1200, kHeight = 1000;
  std::vector<PixelImage> frames;
  frames.push_back(testing::ScreenPicture(kWidth, kHeight, 5));
  PixelImage few = frames.back();  // 200 colours, columns 100 to 1099
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 100; x < 1100; ++x) few.At(x, y) = 0x000100u * ((x + y) % 200) + 0x10u;
  }
  frames.push_back(few);
  PixelImage full = few;  // every pixel there changes, to 256 colours
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 100; x < 1100; ++x) full.At(x, y) = 0x010000u * ((x * 7 + y) % 256) + 0x01u;
  }
  frames.push_back(full);

  testing::ScratchFolder folder;
  GifEncoder encoder(kWidth, kHeight, "");
  std::vector<FrameReport> reports;
  for (const PixelImage& frame : frames) {
    ASSERT_TRUE(encoder.AddImage(10, frame));
    reports.push_back(encoder.last_frame());
  }
  EXPECT_EQ(reports[1].rect.x, 0);
  EXPECT_EQ(reports[1].rect.width, kWidth);
  EXPECT_TRUE(reports[1].exact);
  EXPECT_EQ(reports[2].rect, (Rect{100, 0, 1000, kHeight}));
  EXPECT_TRUE(reports[2].exact);
  EXPECT_FALSE(reports[2].transparent);

  ASSERT_TRUE(encoder.Save(folder.File("a.gif")));
  DecodedGif gif;
  ASSERT_TRUE(DecodeGif(testing::ReadFileBytes(folder.File("a.gif")), gif));
  ASSERT_EQ(gif.frames.size(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    PixelImage expected = frames[i];
    for (auto& p : expected.pixels) p |= 0xFF000000u;
    EXPECT_EQ(testing::FirstDifference(expected, gif.frames[i].image), "") << i;
  }
}

// A pointer moving over a gradient of far more than 256 colours: each frame
// changes a few hundred pixels whose colours the first frame's palette
// holds closely, and they are drawn in it rather than in a local table of
// their own. Colours far from it keep a table and stay exact, and so does a
// frame whose picture is shown exactly everywhere else.
TEST(GifEncoderTest, SmallChangesOnAQuantisedPictureUseItsPaletteWhereItFitsThem) {
  constexpr int kWidth = 400, kHeight = 300;
  PixelImage gradient(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      gradient.At(x, y) = static_cast<std::uint32_t>(0x40 + x * 64 / kWidth) << 16 |
                          static_cast<std::uint32_t>(0x60 + y * 48 / kHeight) << 8 | 0x60u;
    }
  }
  // A 12 x 16 block at `at` of `from`'s pixels at `source`, or of `color`.
  const Rect block{50, 50, 12, 16};
  const auto with_block = [&](PixelImage image, const PixelImage& from, int source_x, int source_y,
                              std::uint32_t color) {
    for (int y = 0; y < block.height; ++y) {
      for (int x = 0; x < block.width; ++x) {
        image.At(block.x + x, block.y + y) = color != 0 ? color + static_cast<std::uint32_t>(x % 3)
                                                        : from.At(source_x + x, source_y + y);
      }
    }
    return image;
  };
  std::vector<PixelImage> frames;
  frames.push_back(gradient);
  frames.push_back(with_block(gradient, gradient, 300, 200, 0));          // close to the palette
  frames.push_back(with_block(frames.back(), gradient, 0, 0, 0x00FFF0));  // far from it
  frames.push_back(testing::ScreenPicture(kWidth, kHeight, 4));  // 6 colours: exact everywhere
  frames.push_back(with_block(frames.back(), gradient, 300, 200, 0));

  GifEncoder encoder(kWidth, kHeight, "");
  std::vector<FrameReport> reports;
  for (const PixelImage& frame : frames) {
    ASSERT_TRUE(encoder.AddImage(10, frame));
    reports.push_back(encoder.last_frame());
  }
  EXPECT_FALSE(reports[0].exact);
  EXPECT_FALSE(reports[1].exact);
  EXPECT_FALSE(reports[1].local_table);
  EXPECT_TRUE(reports[1].reused_palette);
  EXPECT_TRUE(reports[2].exact);
  EXPECT_TRUE(reports[2].local_table);
  EXPECT_TRUE(reports[3].exact);
  EXPECT_TRUE(reports[4].exact);

  testing::ScratchFolder folder;
  ASSERT_TRUE(encoder.Save(folder.File("a.gif")));
  const auto gif = testing::DecodeWithGiflib(testing::ReadFileBytes(folder.File("a.gif")));
  ASSERT_TRUE(gif.ok);
  ASSERT_EQ(gif.frames.size(), frames.size());
  // The block in the palette: as close to its colours as the rest of the
  // picture is to its own.
  PixelImage source_block(block.width, block.height), shown_block(block.width, block.height);
  for (int y = 0; y < block.height; ++y) {
    for (int x = 0; x < block.width; ++x) {
      source_block.At(x, y) = frames[1].At(block.x + x, block.y + y);
      shown_block.At(x, y) = gif.frames[1].At(block.x + x, block.y + y);
    }
  }
  EXPECT_GT(testing::Psnr(source_block, shown_block), 45.0);
  EXPECT_GT(testing::Psnr(frames[1], gif.frames[1]), 45.0);
  for (int y = 0; y < block.height; ++y) {
    for (int x = 0; x < block.width; ++x) {
      ASSERT_EQ(gif.frames[2].At(block.x + x, block.y + y), frames[2].At(block.x + x, block.y + y))
          << x << "," << y;
    }
  }
  EXPECT_EQ(testing::FirstDifference(frames[3], gif.frames[3]), "");
  EXPECT_EQ(testing::FirstDifference(frames[4], gif.frames[4]), "");
}

TEST(GifEncoderTest, MemoryRunningOutOnAnotherThreadFailsTheFrameOnTheCallingOne) {
  // The threads that help with a quantised frame make their nearest-colour
  // tables (half a megabyte) anew for each frame: refused here, so such a thread
  // fails while the others wait for its rows. The frame must fail with
  // std::bad_alloc where it was added, and the recording go on.
  constexpr int kWidth = 320, kHeight = 200;
  EncoderOptions options;
  options.threads = 3;
  GifEncoder encoder(kWidth, kHeight, "", options);
  const PixelImage first = testing::PhotoPicture(kWidth, kHeight, 0.0);
  ASSERT_TRUE(encoder.AddImage(10, first));
  // The same colours one pixel to the right: the calling thread keeps its
  // palette and tables, the other threads must make theirs.
  PixelImage next = first;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 1; x < kWidth; ++x) next.At(x, y) = first.At(x - 1, y);
  }
  {
    testing::AllocationWatch watch(std::size_t{256} << 10);
    EXPECT_THROW(encoder.AddImage(10, next), std::bad_alloc);
  }
  EXPECT_TRUE(encoder.AddImage(10, next));
  testing::ScratchFolder folder;
  ASSERT_TRUE(encoder.Save(folder.File("a.gif")));
  DecodedGif gif;
  ASSERT_TRUE(DecodeGif(testing::ReadFileBytes(folder.File("a.gif")), gif));
  EXPECT_EQ(gif.frames.size(), 2u);
}

}  // namespace
}  // namespace framelark
