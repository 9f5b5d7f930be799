#include "gif/cursor_file.h"

#include <utility>

#include "gif/little_endian.h"

namespace framelark {
namespace {

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::uint32_t kInfoHeaderSize = 40;

}  // namespace

bool LooksLikeIconFile(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size < kDirectorySize || Read16(data) != 0) return false;
  const int kind = Read16(data + 2);
  return (kind == static_cast<int>(IconFileKind::Icon) ||
          kind == static_cast<int>(IconFileKind::Cursor)) &&
         Read16(data + 4) >= 1;
}

std::optional<IconDirectory> ReadIconDirectory(const std::uint8_t* data, std::size_t size) {
  if (!LooksLikeIconFile(data, size)) return std::nullopt;
  IconDirectory directory;
  directory.kind = static_cast<IconFileKind>(Read16(data + 2));
  const std::size_t count = Read16(data + 4);
  if (size < kDirectorySize + kEntrySize * count) return std::nullopt;
  directory.entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* at = data + kDirectorySize + kEntrySize * i;
    IconEntry entry;
    entry.width = at[0] == 0 ? kMaxIconSide : at[0];
    entry.hotspot_x = Read16(at + 4);
    entry.hotspot_y = Read16(at + 6);
    entry.size = Read32(at + 8);
    entry.offset = Read32(at + 12);
    if (entry.offset > size || size - entry.offset < entry.size || entry.size < kInfoHeaderSize) {
      return std::nullopt;
    }
    directory.entries.push_back(entry);
  }
  return directory;
}

std::size_t BestIconEntry(const IconDirectory& directory, int side) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < directory.entries.size(); ++i) {
    const int candidate = directory.entries[i].width;
    const int best_side = directory.entries[best].width;
    const bool better = (candidate >= side && (best_side < side || candidate < best_side)) ||
                        (candidate < side && best_side < side && candidate > best_side);
    if (better) best = i;
  }
  return best;
}

std::optional<MaskedPicture> ReadIconImage(const std::uint8_t* data, std::size_t size,
                                           std::size_t index) {
  const auto directory = ReadIconDirectory(data, size);
  if (!directory || index >= directory->entries.size()) return std::nullopt;
  const IconEntry& entry = directory->entries[index];
  const std::uint8_t* image = data + entry.offset;
  const auto info = ReadBitmapInfo(image, entry.size);
  // Icon bitmaps are stored bottom-up, colour rows first and mask rows
  // after them, one header counting both.
  if (!info || info->top_down) return std::nullopt;
  const int rows = info->height / 2;
  if (rows <= 0 || info->width > kMaxIconSide || rows > kMaxIconSide) return std::nullopt;
  const std::uint64_t mask_bytes = (static_cast<std::uint64_t>(info->width) + 31) / 32 * 4;
  const std::uint64_t colour_at = info->TableEnd();
  const std::uint64_t mask_at = colour_at + info->row_bytes * rows;
  if (mask_at + mask_bytes * rows > entry.size) return std::nullopt;

  MaskedPicture picture;
  picture.kind = directory->kind;
  if (picture.kind == IconFileKind::Cursor) {
    picture.hotspot_x = entry.hotspot_x;
    picture.hotspot_y = entry.hotspot_y;
  }
  if (!ReadBitmapPixels(*info, rows, image + info->table_at, image + colour_at, picture.image)) {
    return std::nullopt;
  }
  picture.opaque.assign(picture.image.pixels.size(), 0);
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* mask = image + mask_at + mask_bytes * (rows - 1 - y);
    std::uint8_t* out = &picture.opaque[static_cast<std::size_t>(y) * info->width];
    for (int x = 0; x < info->width; ++x) out[x] = (mask[x / 8] >> (7 - x % 8) & 1) == 0;
  }
  return picture;
}

std::optional<MaskedPicture> ReadPictureFile(const std::uint8_t* data, std::size_t size) {
  if (LooksLikeIconFile(data, size)) return ReadCursorFile(data, size);
  std::optional<PixelImage> image = ReadBitmapFile(data, size);
  if (!image) return std::nullopt;
  MaskedPicture picture;
  picture.image = std::move(*image);
  return picture;
}

}  // namespace framelark
