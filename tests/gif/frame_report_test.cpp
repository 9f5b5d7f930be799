// The encoder's account of how it stored each frame (what the bench prints)
// against the file itself, read back through giflib.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif/gif_encoder.h"
#include "tests/gif/gif_test_support.h"

namespace framelark {
namespace {

struct StoredFrame {
  GifImageDesc rect;
  bool local_table = false;
  int table_entries = 0;
  int transparent = -1;
};

// Each frame's rectangle, its table (local or the global one) and its
// transparent index, as a decoder sees them.
std::vector<StoredFrame> ReadStoredFrames(const std::vector<std::uint8_t>& bytes) {
  std::vector<StoredFrame> frames;
  testing::MemoryReader reader{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, testing::ReadFromMemory, &error);
  if (gif == nullptr) return frames;
  if (DGifSlurp(gif) == GIF_OK) {
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
      DGifSavedExtensionToGCB(gif, i, &gcb);
      const ColorMapObject* map =
          image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
      frames.push_back({image.ImageDesc, image.ImageDesc.ColorMap != nullptr,
                        map != nullptr ? map->ColorCount : 0, gcb.TransparentColor});
    }
  }
  DGifCloseFile(gif, &error);
  return frames;
}

TEST(GifFrameReportTest, ReportMatchesTheTableEachFrameUsesInTheFile) {
  constexpr int kWidth = 48, kHeight = 32;
  std::vector<PixelImage> sources;
  // Three colours: exact, in the global table.
  PixelImage picture(kWidth, kHeight, 0x204060);
  for (int x = 0; x < kWidth; ++x) picture.At(x, 5) = 0xFFFFFF;
  for (int y = 0; y < kHeight; ++y) picture.At(7, y) = 0x000000;
  sources.push_back(picture);
  // A patch of a colour the global table lacks: exact, a local table.
  for (int y = 10; y < 14; ++y) {
    for (int x = 20; x < 24; ++x) picture.At(x, y) = 0xC08020;
  }
  sources.push_back(picture);
  // The patch back to the background: a colour the global table holds.
  for (int y = 10; y < 14; ++y) {
    for (int x = 20; x < 24; ++x) picture.At(x, y) = 0x204060;
  }
  sources.push_back(picture);
  // No change: the empty frame.
  sources.push_back(picture);
  // A photo: quantised.
  sources.push_back(testing::PhotoPicture(kWidth, kHeight, 0.5));

  GifEncoder encoder(kWidth, kHeight, "");
  std::vector<FrameReport> reports;
  for (const PixelImage& source : sources) {
    ASSERT_TRUE(encoder.AddImage(10, source));
    reports.push_back(encoder.last_frame());
  }
  EXPECT_TRUE(reports[0].exact);
  EXPECT_EQ(reports[0].colors, 3u);
  EXPECT_FALSE(reports[0].local_table);
  EXPECT_TRUE(reports[1].exact);
  EXPECT_EQ(reports[1].colors, 1u);
  EXPECT_TRUE(reports[1].local_table);
  EXPECT_TRUE(reports[2].exact);
  EXPECT_FALSE(reports[2].local_table);
  EXPECT_EQ(reports[3].rect.width * reports[3].rect.height, 1);
  EXPECT_FALSE(reports[4].exact);
  EXPECT_GT(reports[4].colors, 16u);
  EXPECT_LE(reports[4].colors, 256u);

  testing::ScratchFolder folder;
  ASSERT_TRUE(encoder.Save(folder.File("report.gif")));
  const auto bytes = testing::ReadFileBytes(folder.File("report.gif"));
  const std::vector<StoredFrame> stored = ReadStoredFrames(bytes);
  ASSERT_EQ(stored.size(), reports.size());
  std::size_t total = 0;
  for (std::size_t f = 0; f < stored.size(); ++f) {
    const FrameReport& r = reports[f];
    const StoredFrame& s = stored[f];
    SCOPED_TRACE("frame " + std::to_string(f));
    EXPECT_EQ(s.rect.Left, r.rect.x);
    EXPECT_EQ(s.rect.Top, r.rect.y);
    EXPECT_EQ(s.rect.Width, r.rect.width);
    EXPECT_EQ(s.rect.Height, r.rect.height);
    EXPECT_EQ(s.local_table, r.local_table);
    EXPECT_EQ(s.table_entries, 1 << r.table_bits);
    EXPECT_EQ(s.transparent >= 0, r.transparent);
    // Every colour the report counts has an entry, beside the transparent one.
    EXPECT_LE(r.colors + (r.transparent ? 1 : 0), static_cast<std::size_t>(s.table_entries));
    total += r.bytes;
  }
  // The frames' bytes are the file less its head (header, global table,
  // loop and comment blocks) and its one-byte trailer.
  EXPECT_LT(total, bytes.size());
  EXPECT_GT(total + 3 * 256 + 64, bytes.size());

  const auto gif = testing::DecodeWithGiflib(bytes);
  ASSERT_TRUE(gif.ok);
  for (std::size_t f = 0; f < 4; ++f) {
    EXPECT_EQ(testing::FirstDifference(sources[f], gif.frames[f]), "") << "frame " << f;
  }
}

}  // namespace
}  // namespace framelark
