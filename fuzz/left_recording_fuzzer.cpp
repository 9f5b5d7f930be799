// Recording files left by a program that ended before it saved them: the
// reader takes any bytes, damaged heads claiming 65535 x 65535 pixels
// included, in small memory, and what it calls sound is a prefix of the
// file that the picture decoder reads as that many whole frames.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gif/gif_decoder.h"
#include "gif/recovery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::FILE* file = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (file == nullptr) return 0;
  const framelark::RecordingScan scan = framelark::ScanRecording(file);
  std::fclose(file);
  if (scan.frames < 0 || scan.sound_size > size || (scan.frames == 0 && scan.sound_size != 0) ||
      (scan.saved && scan.frames == 0)) {
    std::abort();
  }
  // The saved picture is the sound part and a trailer. Small canvases
  // only: the decoder makes every frame a whole canvas.
  if (scan.frames == 0) return 0;
  const std::size_t canvas = static_cast<std::size_t>(data[6] | data[7] << 8) *
                             static_cast<std::size_t>(data[8] | data[9] << 8);
  if (canvas > (std::size_t{1} << 16)) return 0;
  std::vector<std::uint8_t> saved(data, data + scan.sound_size);
  saved.push_back(0x3B);
  framelark::DecodedGif gif;
  if (!framelark::DecodeGif(saved.data(), saved.size(), gif) ||
      gif.frames.size() != static_cast<std::size_t>(scan.frames)) {
    std::abort();
  }
  return 0;
}
