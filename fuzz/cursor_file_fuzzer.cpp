// Cursor and icon files as both backends draw them and as the window picks
// its icon: the reader refuses or reads any bytes without touching memory
// outside them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gif/cursor_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact copy, so that a read one byte past the end is caught.
  const std::vector<std::uint8_t> bytes(data, data + size);
  const auto directory = framelark::ReadIconDirectory(bytes);
  if (!directory) return 0;
  for (int side : {16, 32, 48, 256}) {
    if (framelark::BestIconEntry(*directory, side) >= directory->entries.size()) std::abort();
  }
  const auto cursor = framelark::ReadCursorFile(bytes);
  if (!cursor) return 0;
  const std::size_t pixels = static_cast<std::size_t>(cursor->image.width) * cursor->image.height;
  if (cursor->image.width <= 0 || cursor->image.height <= 0 ||
      cursor->image.width > framelark::kMaxIconSide ||
      cursor->image.height > framelark::kMaxIconSide || cursor->image.pixels.size() != pixels ||
      cursor->opaque.size() != pixels) {
    std::abort();
  }
  return 0;
}
