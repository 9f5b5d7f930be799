// Cursor and icon files: every depth both backends draw, the directory the
// window picks its icon from, and refusal of broken files without reading
// past them.
#include "gif/cursor_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gif/little_endian.h"

namespace framelark {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One image of a cursor or icon file. Colour of pixel (x, y): Pixel(x, y),
// an index into a grey colour table of `colours` entries at 8 bits or fewer;
// the mask leaves out the pixels where x + y is a multiple of 3.
struct Image {
  int width = 0;
  int rows = 0;  // the header states twice this, colour and mask rows
  int bits = 0;
  std::uint32_t colours = 0;  // the header's count; 0 is "as many as the bits name"
  int hotspot_x = 0;
  int hotspot_y = 0;
};

std::uint32_t Pixel(const Image& image, int x, int y) {
  if (image.bits <= 8) {
    const std::uint32_t entries = image.colours != 0 ? image.colours : 1u << image.bits;
    return static_cast<std::uint32_t>(x * 3 + y) % entries;
  }
  return 0x102030u + static_cast<std::uint32_t>(x) + 0x100u * static_cast<std::uint32_t>(y);
}
bool Shows(int x, int y) { return (x + y) % 3 != 0; }
std::uint32_t Grey(std::uint32_t index) { return index * 0x0F0F0Fu & 0xFFFFFF; }

Bytes ImageBytes(const Image& image) {
  Bytes b;
  Append32(b, 40);
  Append32(b, static_cast<std::uint32_t>(image.width));
  Append32(b, static_cast<std::uint32_t>(image.rows * 2));
  Append16(b, 1);
  Append16(b, static_cast<std::uint32_t>(image.bits));
  for (int i = 0; i < 4; ++i) Append32(b, 0);
  Append32(b, image.colours);
  Append32(b, 0);
  const std::uint32_t entries = image.bits > 8       ? 0
                                : image.colours != 0 ? image.colours
                                                     : 1u << image.bits;
  for (std::uint32_t i = 0; i < entries; ++i) Append32(b, Grey(i));
  const std::size_t stride = (static_cast<std::size_t>(image.width) * image.bits + 31) / 32 * 4;
  for (int y = image.rows - 1; y >= 0; --y) {
    Bytes row(stride, 0);
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t v = Pixel(image, x, y);
      if (image.bits == 32) {
        Write32(&row[4 * x], v | 0xFF000000u);  // alpha plays no part
      } else if (image.bits == 24) {
        Write16(&row[3 * x], v);
        row[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
      } else {
        const int per_byte = 8 / image.bits;
        row[x / per_byte] |=
            static_cast<std::uint8_t>(v << ((per_byte - 1 - x % per_byte) * image.bits));
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  const std::size_t mask_stride = (static_cast<std::size_t>(image.width) + 31) / 32 * 4;
  for (int y = image.rows - 1; y >= 0; --y) {
    Bytes row(mask_stride, 0);
    for (int x = 0; x < image.width; ++x) {
      if (!Shows(x, y)) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

Bytes IconFile(IconFileKind kind, const std::vector<Image>& images) {
  Bytes b;
  Append16(b, 0);
  Append16(b, static_cast<std::uint32_t>(kind));
  Append16(b, static_cast<std::uint32_t>(images.size()));
  std::vector<Bytes> bodies;
  for (const Image& image : images) bodies.push_back(ImageBytes(image));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    b.push_back(static_cast<std::uint8_t>(images[i].width));
    b.push_back(static_cast<std::uint8_t>(images[i].rows));
    b.push_back(static_cast<std::uint8_t>(images[i].colours));
    b.push_back(0);
    Append16(b, static_cast<std::uint32_t>(images[i].hotspot_x));
    Append16(b, static_cast<std::uint32_t>(images[i].hotspot_y));
    Append32(b, static_cast<std::uint32_t>(bodies[i].size()));
    Append32(b, offset);
    offset += static_cast<std::uint32_t>(bodies[i].size());
  }
  for (const Bytes& body : bodies) b.insert(b.end(), body.begin(), body.end());
  return b;
}

// A copy of exactly the bytes, so that ASan catches any read past them.
std::optional<MaskedPicture> ReadExactly(const Bytes& bytes, std::size_t index = 0) {
  Bytes exact(bytes);
  exact.shrink_to_fit();
  return ReadIconImage(exact.data(), exact.size(), index);
}

TEST(CursorFileTest, ReadsEveryDepthWithItsMask) {
  const Image cases[] = {
      {5, 3, 1, 0, 1, 2},    {9, 4, 4, 0, 0, 0},  {8, 8, 8, 5, 7, 7},
      {33, 2, 4, 11, 32, 1}, {3, 5, 24, 0, 2, 4}, {6, 2, 32, 0, 5, 1},
      {256, 1, 32, 0, 0, 0}, {1, 1, 8, 0, 0, 0},  {17, 256, 1, 2, 9, 9},
  };
  for (IconFileKind kind : {IconFileKind::Cursor, IconFileKind::Icon}) {
    for (const Image& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.width << "x" << c.rows << "@" << c.bits << " kind "
                                        << static_cast<int>(kind));
      const auto picture = ReadExactly(IconFile(kind, {c}));
      ASSERT_TRUE(picture.has_value());
      EXPECT_EQ(picture->kind, kind);
      ASSERT_EQ(picture->image.width, c.width);
      ASSERT_EQ(picture->image.height, c.rows);
      ASSERT_EQ(picture->opaque.size(), picture->image.pixels.size());
      // Only a cursor has a hot spot; an icon keeps planes and depth there.
      EXPECT_EQ(picture->hotspot_x, kind == IconFileKind::Cursor ? c.hotspot_x : 0);
      EXPECT_EQ(picture->hotspot_y, kind == IconFileKind::Cursor ? c.hotspot_y : 0);
      for (int y = 0; y < c.rows; ++y) {
        for (int x = 0; x < c.width; ++x) {
          const std::uint32_t want = c.bits <= 8 ? Grey(Pixel(c, x, y)) : Pixel(c, x, y);
          ASSERT_EQ(picture->image.At(x, y), want) << x << ", " << y;
          ASSERT_EQ(picture->opaque[static_cast<std::size_t>(y) * c.width + x], Shows(x, y))
              << x << ", " << y;
        }
      }
    }
  }
}

TEST(CursorFileTest, RefusesBrokenFilesWithoutReadingPastThem) {
  const Image four_bit{8, 8, 4, 0, 1, 1};
  const Bytes good = IconFile(IconFileKind::Cursor, {four_bit});
  ASSERT_TRUE(ReadExactly(good).has_value());
  const auto edit = [&](std::size_t at, std::uint32_t value, int bytes = 4) {
    Bytes b = good;
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return b;
  };
  constexpr std::size_t kEntry = 6;
  constexpr std::size_t kHeader = 22;
  // A table of `colours` entries and a pixel of the bottom row (stored
  // first) that names entry 2^bits - 1.
  const auto past_table = [&](int bits, std::uint32_t colours) {
    Bytes b = IconFile(IconFileKind::Icon, {Image{9, 3, bits, colours, 0, 0}});
    b[kHeader + 40 + 4 * colours] = 0xFF;
    return b;
  };
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"directory cut short", Bytes(good.begin(), good.begin() + 5)},
      {"entry cut short", Bytes(good.begin(), good.begin() + 21)},
      {"reserved word set", edit(0, 1, 2)},
      {"neither icon nor cursor", edit(2, 3, 2)},
      {"no image", edit(4, 0, 2)},
      {"more images than entries", edit(4, 2, 2)},
      {"image offset past the end", edit(kEntry + 12, 0xFFFFFFF0u)},
      {"image size past the end", edit(kEntry + 8, static_cast<std::uint32_t>(good.size()))},
      {"image smaller than its header", edit(kEntry + 8, 39)},
      {"image size cuts the mask", edit(kEntry + 8, static_cast<std::uint32_t>(good.size() - 23))},
      {"mask cut short", Bytes(good.begin(), good.end() - 1)},
      {"header size too small", edit(kHeader, 12)},
      {"header size past the image", edit(kHeader, 0xFFFFFFF0u)},
      {"zero width", edit(kHeader + 4, 0)},
      {"negative width", edit(kHeader + 4, static_cast<std::uint32_t>(-8))},
      {"width over 256", edit(kHeader + 4, 257)},
      {"one row in all", edit(kHeader + 8, 1)},
      {"rows stored top-down", edit(kHeader + 8, static_cast<std::uint32_t>(-16))},
      {"more than 256 rows", edit(kHeader + 8, 2 * 257)},
      {"two planes", edit(kHeader + 12, 2, 2)},
      {"16 bits", edit(kHeader + 14, 16, 2)},
      {"24 bits past the end", edit(kHeader + 14, 24, 2)},
      {"run-length compressed", edit(kHeader + 16, 2)},
      {"bitfields on 4 bits", edit(kHeader + 16, 3)},
      {"257 colours", edit(kHeader + 32, 257)},
      {"index past a table of two", edit(kHeader + 32, 2)},
      {"index past the table, 8 bits", past_table(8, 5)},
      {"index past the table, 1 bit", past_table(1, 1)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ReadExactly(c.bytes).has_value()) << c.name;
  }
  EXPECT_FALSE(ReadExactly(good, 1).has_value()) << "an image the directory lacks";
  EXPECT_FALSE(ReadCursorFile(nullptr, 100).has_value());
}

TEST(CursorFileTest, PaddingBitsPastTheWidthNeedNoColour) {
  // 9 pixels of 1 bit leave 23 padding bits in each row; set, they would
  // name entry 1 of a one-entry table.
  const Image image{9, 2, 1, 1, 0, 0};
  Bytes b = IconFile(IconFileKind::Cursor, {image});
  const std::size_t rows_at = 22 + 40 + 4;
  for (std::size_t at = rows_at; at < rows_at + 8; at += 4) {
    b[at + 1] |= 0x7F;
    b[at + 2] = 0xFF;
    b[at + 3] = 0xFF;
  }
  const auto picture = ReadExactly(b);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->image.At(8, 1), 0u);
}

TEST(CursorFileTest, OnlyIconAndCursorDirectoriesLookLikeOne) {
  const struct {
    const char* name;
    Bytes bytes;
    bool looks;
  } cases[] = {
      {"icon", {0, 0, 1, 0, 1, 0}, true},
      {"cursor", {0, 0, 2, 0, 3, 0}, true},
      {"no images", {0, 0, 1, 0, 0, 0}, false},
      {"bitmap file", {'B', 'M', 0, 0, 0, 0, 0, 0}, false},
      {"GIF", {'G', 'I', 'F', '8', '9', 'a'}, false},
      {"five bytes", {0, 0, 1, 0, 1}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(LooksLikeIconFile(c.bytes), c.looks) << c.name;
}

TEST(CursorFileTest, BestEntryIsTheSmallestAtLeastAsLargeElseTheLargest) {
  std::vector<Image> images;
  for (int side : {48, 16, 32, 0})
    images.push_back(Image{side, side == 0 ? 1 : side, 32, 0, 1, 32});
  // The last entry states side 0: 256 pixels (its image is 0 wide and so
  // unreadable, but the choice goes by the directory).
  const Bytes file = IconFile(IconFileKind::Icon, images);
  const auto directory = ReadIconDirectory(file);
  ASSERT_TRUE(directory.has_value());
  ASSERT_EQ(directory->entries.size(), 4u);
  EXPECT_EQ(directory->kind, IconFileKind::Icon);
  EXPECT_EQ(directory->entries[3].width, 256);
  EXPECT_EQ(directory->entries[1].hotspot_y, 32);  // an icon's bits per pixel
  const struct {
    int side;
    std::size_t entry;
  } cases[] = {{1, 1}, {16, 1}, {17, 2}, {32, 2}, {40, 0}, {48, 0}, {49, 3}, {256, 3}, {300, 3}};
  for (const auto& c : cases) EXPECT_EQ(BestIconEntry(*directory, c.side), c.entry) << c.side;

  const Bytes small_only = IconFile(IconFileKind::Icon, {images[1], images[2]});
  EXPECT_EQ(BestIconEntry(*ReadIconDirectory(small_only), 64), 1u) << "the largest there is";
}

}  // namespace
}  // namespace framelark
