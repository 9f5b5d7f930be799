#include "gif/bitmap_file.h"

#include "gif/little_endian.h"

namespace framelark {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
// BI_BITFIELDS masks follow a 40-byte header; later versions hold them.
constexpr std::uint32_t kMasksSize = 12;

std::uint32_t Rgb(const std::uint8_t* bgr) {
  return static_cast<std::uint32_t>(bgr[0]) | static_cast<std::uint32_t>(bgr[1]) << 8 |
         static_cast<std::uint32_t>(bgr[2]) << 16;
}

// The colour-table index of pixel x of a row of 1, 4 or 8 bits per pixel.
unsigned IndexAt(const std::uint8_t* row, int bits, int x) {
  const int per_byte = 8 / bits;
  const int shift = (per_byte - 1 - x % per_byte) * bits;
  return (row[x / per_byte] >> shift) & ((1u << bits) - 1);
}

const std::uint8_t* SourceRow(const BitmapInfo& info, int rows, const std::uint8_t* pixels, int y) {
  const int stored = info.top_down ? y : rows - 1 - y;
  return pixels + info.row_bytes * static_cast<std::uint64_t>(stored);
}

}  // namespace

std::optional<BitmapInfo> ReadBitmapInfo(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size < kInfoHeaderSize) return std::nullopt;
  BitmapInfo info;
  const std::uint32_t header_size = Read32(data);
  if (header_size < kInfoHeaderSize || header_size > size) return std::nullopt;
  const std::int32_t width = static_cast<std::int32_t>(Read32(data + 4));
  const std::int32_t height = static_cast<std::int32_t>(Read32(data + 8));
  const std::uint16_t planes = Read16(data + 12);
  info.bits = Read16(data + 14);
  const std::uint32_t compression = Read32(data + 16);
  if (planes != 1) return std::nullopt;
  if (info.bits != 1 && info.bits != 4 && info.bits != 8 && info.bits != 24 && info.bits != 32) {
    return std::nullopt;
  }
  info.table_at = header_size;
  if (compression == kBiBitfields) {
    // Some writers give 32-bit bitmaps with the standard masks as bitfields;
    // the layout is the same.
    if (info.bits != 32 || kInfoHeaderSize + kMasksSize > size) return std::nullopt;
    if (Read32(data + 40) != 0x00FF0000u || Read32(data + 44) != 0x0000FF00u ||
        Read32(data + 48) != 0x000000FFu) {
      return std::nullopt;
    }
    if (header_size < kInfoHeaderSize + kMasksSize) {
      info.table_at = kInfoHeaderSize + kMasksSize;
    }
  } else if (compression != kBiRgb) {
    return std::nullopt;
  }
  if (width <= 0 || width > kMaxBitmapSide) return std::nullopt;
  if (height == 0 || height < -kMaxBitmapSide || height > kMaxBitmapSide) return std::nullopt;
  info.width = width;
  info.top_down = height < 0;
  info.height = info.top_down ? -height : height;
  if (info.bits <= 8) {
    info.colours = Read32(data + 32);
    if (info.colours == 0) info.colours = 1u << info.bits;
    if (info.colours > 256) return std::nullopt;
  }
  info.row_bytes = (static_cast<std::uint64_t>(info.width) * info.bits + 31) / 32 * 4;
  return info;
}

bool ReadBitmapPixels(const BitmapInfo& info, int rows, const std::uint8_t* table,
                      const std::uint8_t* pixels, PixelImage& image) {
  const int width = info.width;
  if (info.bits <= 8) {
    // Checked before anything is written, so that a refused picture leaves
    // `image` as it was.
    for (int y = 0; y < rows; ++y) {
      const std::uint8_t* row = SourceRow(info, rows, pixels, y);
      for (int x = 0; x < width; ++x) {
        if (IndexAt(row, info.bits, x) >= info.colours) return false;
      }
    }
  }
  image.width = width;
  image.height = rows;
  image.pixels.resize(static_cast<std::size_t>(width) * rows);
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* row = SourceRow(info, rows, pixels, y);
    std::uint32_t* out = image.Row(y);
    switch (info.bits) {
      case 32:
        for (int x = 0; x < width; ++x) out[x] = Read32(row + 4 * x) & 0x00FFFFFFu;
        break;
      case 24:
        for (int x = 0; x < width; ++x) out[x] = Rgb(row + 3 * x);
        break;
      default:
        for (int x = 0; x < width; ++x) out[x] = Rgb(table + 4 * IndexAt(row, info.bits, x));
        break;
    }
  }
  return true;
}

std::optional<PixelImage> ReadBitmapFile(const std::uint8_t* data, std::size_t size) {
  PixelImage image;
  if (!ReadBitmapFileInto(data, size, image)) return std::nullopt;
  return image;
}

bool ReadBitmapFileInto(const std::uint8_t* data, std::size_t size, PixelImage& image) {
  if (data == nullptr || size < kFileHeaderSize + kInfoHeaderSize) return false;
  if (data[0] != 'B' || data[1] != 'M') return false;
  const std::uint32_t pixel_offset = Read32(data + 10);
  const auto info = ReadBitmapInfo(data + kFileHeaderSize, size - kFileHeaderSize);
  if (!info) return false;
  // The colour table lies between the headers and the pixels.
  if (pixel_offset < kFileHeaderSize + info->TableEnd()) return false;
  const std::uint64_t needed =
      static_cast<std::uint64_t>(pixel_offset) + info->row_bytes * info->height;
  if (needed > size) return false;
  return ReadBitmapPixels(*info, info->height, data + kFileHeaderSize + info->table_at,
                          data + pixel_offset, image);
}

PixelImage CopyOfView(const PixelView& view) {
  PixelImage image;
  if (view.Empty()) return image;
  image.width = view.width;
  image.height = view.height;
  image.pixels.assign(view.pixels, view.pixels + view.Count());
  return image;
}

std::vector<std::uint8_t> WriteBitmapFile(const PixelImage& image) {
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  std::vector<std::uint8_t> out(kBitmapHeadersSize + count * 4, 0);
  std::uint8_t* p = out.data();
  p[0] = 'B';
  p[1] = 'M';
  Write32(p + 2, static_cast<std::uint32_t>(out.size()));
  Write32(p + 10, static_cast<std::uint32_t>(kBitmapHeadersSize));
  Write32(p + 14, kInfoHeaderSize);
  Write32(p + 18, static_cast<std::uint32_t>(image.width));
  Write32(p + 22, static_cast<std::uint32_t>(-image.height));
  Write16(p + 26, 1);   // planes
  Write16(p + 28, 32);  // bits per pixel
  Write32(p + 34, static_cast<std::uint32_t>(count * 4));
  // The X byte is cleared so that two copies of the same picture are equal.
  std::uint8_t* dst = p + kBitmapHeadersSize;
  for (std::size_t i = 0; i < count; ++i) Write32(dst + i * 4, image.pixels[i] & 0x00FFFFFFu);
  return out;
}

}  // namespace framelark
