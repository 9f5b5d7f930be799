// Cursor and icon files: a directory of images, each a bitmap (as in a
// bitmap file, without the file header) whose colour rows are followed by
// an AND mask of one bit per pixel, set where the picture leaves the screen
// as it is. The info header counts the colour and the mask rows together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "gif/bitmap_file.h"

namespace framelark {

enum class IconFileKind { Icon = 1, Cursor = 2 };

// Largest side of an image in a cursor or icon file.
constexpr int kMaxIconSide = 256;

struct IconEntry {
  int width = 0;  // as the directory states it (its 0 means 256)
  // A cursor's hot spot; an icon file stores planes and bits per pixel here.
  int hotspot_x = 0;
  int hotspot_y = 0;
  std::uint32_t size = 0;    // bytes of the image
  std::uint32_t offset = 0;  // where the image starts in the file
};

struct IconDirectory {
  IconFileKind kind = IconFileKind::Icon;
  std::vector<IconEntry> entries;  // at least one
};

// Reads the directory: a reserved 0, the kind, at least one entry, and every
// entry's image inside the data and large enough for its info header.
std::optional<IconDirectory> ReadIconDirectory(const std::uint8_t* data, std::size_t size);
inline std::optional<IconDirectory> ReadIconDirectory(const std::vector<std::uint8_t>& bytes) {
  return ReadIconDirectory(bytes.data(), bytes.size());
}

// The entry that suits a place `side` pixels square: the smallest at least
// that large, else the largest.
std::size_t BestIconEntry(const IconDirectory& directory, int side);

// True when the data starts as a cursor or icon file does, whether or not
// the rest reads.
bool LooksLikeIconFile(const std::uint8_t* data, std::size_t size);
inline bool LooksLikeIconFile(const std::vector<std::uint8_t>& bytes) {
  return LooksLikeIconFile(bytes.data(), bytes.size());
}

// One image of a cursor or icon file and which of its pixels the mask lets
// through (1) or leaves out (0), row-major from the top.
struct MaskedPicture {
  IconFileKind kind = IconFileKind::Icon;
  PixelImage image;
  std::vector<std::uint8_t> opaque;
  int hotspot_x = 0;  // 0 for an icon
  int hotspot_y = 0;
};

// Image `index` of the file; nothing for broken data. The bitmap is bottom-up,
// 1, 4, 8, 24 or 32 bits per pixel, sides 1 to 256, and lies with its colour
// table and mask inside the entry's bytes; every pixel names an entry of the
// colour table. Never reads outside `data`.
std::optional<MaskedPicture> ReadIconImage(const std::uint8_t* data, std::size_t size,
                                           std::size_t index);

// The first image of a cursor or icon file.
inline std::optional<MaskedPicture> ReadCursorFile(const std::uint8_t* data, std::size_t size) {
  return ReadIconImage(data, size, 0);
}
inline std::optional<MaskedPicture> ReadCursorFile(const std::vector<std::uint8_t>& bytes) {
  return ReadCursorFile(bytes.data(), bytes.size());
}

// A picture file of either kind: the first image of a cursor or icon file
// with its mask, or a bitmap file with an empty mask (every pixel drawn).
// Nothing for broken data.
std::optional<MaskedPicture> ReadPictureFile(const std::uint8_t* data, std::size_t size);
inline std::optional<MaskedPicture> ReadPictureFile(const std::vector<std::uint8_t>& bytes) {
  return ReadPictureFile(bytes.data(), bytes.size());
}

}  // namespace framelark
