// Writes the seed corpora of the fuzz targets: small pictures of each form
// the readers accept, one file each, into FOLDER/<target>/.
//   fuzz_seeds FOLDER
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gif/bitmap_file.h"
#include "gif/gif_blocks.h"
#include "gif/gif_encoder.h"
#include "gif/little_endian.h"
#include "gif/lzw.h"

namespace {

namespace fs = std::filesystem;
using framelark::PixelImage;
using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::size_t at, std::uint32_t v) { framelark::Write16(&b[at], v); }
void Put32(Bytes& b, std::size_t at, std::uint32_t v) { framelark::Write32(&b[at], v); }

bool WriteFile(const fs::path& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Boxes and dots in a few colours, or a smooth colourful picture.
PixelImage Picture(int width, int height, unsigned seed, bool colourful) {
  PixelImage image(width, height, 0xF0F0F0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (colourful) {
        image.At(x, y) = static_cast<std::uint32_t>((x * 7 + seed) % 256 << 16 |
                                                    (y * 11 + x) % 256 << 8 | (x * y + seed) % 256);
      } else if ((x / 3 + y / 2 + seed) % 5 == 0) {
        image.At(x, y) = 0x3060C0u + seed;
      }
    }
  }
  return image;
}

// `size` bytes of bitmap file, zeros but for the file header and the info
// header's size, sides (a negative height for top-down rows), one plane and
// bits per pixel.
Bytes BitmapHeaders(std::size_t size, std::size_t pixel_offset, std::uint32_t header_size,
                    int width, int height, int bits) {
  Bytes b(size, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  Put32(b, 10, static_cast<std::uint32_t>(pixel_offset));
  Put32(b, 14, header_size);
  Put32(b, 18, static_cast<std::uint32_t>(width));
  Put32(b, 22, static_cast<std::uint32_t>(height));
  Put16(b, 26, 1);
  Put16(b, 28, static_cast<std::uint32_t>(bits));
  return b;
}

// A bitmap file of `bits` per pixel, rows bottom-up unless top_down, with a
// header of `header_size` bytes and, for bitfields, the standard masks.
Bytes Bitmap(const PixelImage& image, int bits, bool top_down, std::uint32_t header_size,
             bool bitfields) {
  const std::size_t stride = (static_cast<std::size_t>(image.width) * bits + 31) / 32 * 4;
  const std::size_t masks = bitfields && header_size < 52 ? 12 : 0;
  const std::size_t offset = 14 + header_size + masks;
  Bytes b = BitmapHeaders(offset + stride * image.height, offset, header_size, image.width,
                          top_down ? -image.height : image.height, bits);
  if (bitfields) {
    Put32(b, 30, 3);
    Put32(b, 54, 0x00FF0000);
    Put32(b, 58, 0x0000FF00);
    Put32(b, 62, 0x000000FF);
  }
  for (int y = 0; y < image.height; ++y) {
    const std::size_t row = offset + stride * (top_down ? y : image.height - 1 - y);
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t v = image.At(x, y);
      for (int k = 0; k < bits / 8; ++k)
        b[row + x * (bits / 8) + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
  }
  return b;
}

// A file of the encoder's own making from `frames`.
Bytes Encoded(const std::vector<PixelImage>& frames, const fs::path& scratch) {
  framelark::GifEncoder encoder(frames[0].width, frames[0].height, "seed");
  for (std::size_t i = 0; i < frames.size(); ++i)
    encoder.AddImage(static_cast<int>(i) + 3, frames[i]);
  std::FILE* f = std::fopen(scratch.string().c_str(), "w+b");
  if (f == nullptr || !encoder.WriteTo(f)) return {};
  Bytes out(static_cast<std::size_t>(std::ftell(f)));
  std::rewind(f);
  const std::size_t got = std::fread(out.data(), 1, out.size(), f);
  std::fclose(f);
  out.resize(got);
  return out;
}

// A file with the features the encoder does not use: interlacing, a local
// table, both disposals that undo a frame, a loop count other than 0.
Bytes HandMade() {
  Bytes out;
  framelark::PutHeader(out);
  framelark::PutLogicalScreenDescriptor(out, 6, 5, 2);
  framelark::PutColorTable(out, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, 2);
  framelark::PutNetscapeLoopExtension(out, 3);
  framelark::PutCommentExtension(out, "hand");
  const struct {
    int x, y, w, h;
    framelark::Disposal disposal;
    int transparent;
    bool interlaced, local;
  } frames[] = {{0, 0, 6, 5, framelark::Disposal::kKeep, -1, true, false},
                {1, 1, 3, 2, framelark::Disposal::kRestoreBackground, 2, false, true},
                {2, 0, 4, 5, framelark::Disposal::kRestorePrevious, -1, true, false},
                {0, 3, 6, 2, framelark::Disposal::kUnspecified, 0, false, false}};
  framelark::LzwEncoder lzw;
  int k = 0;
  for (const auto& f : frames) {
    framelark::PutGraphicsControlExtension(out, f.disposal, 10, f.transparent);
    framelark::PutImageDescriptor(out, f.x, f.y, f.w, f.h, f.local ? 3 : 0);
    if (f.interlaced) out.back() |= 0x40;
    if (f.local)
      framelark::PutColorTable(out, {0x101010, 0x202020, 0x303030, 0x404040, 0x505050}, 3);
    const int bits = f.local ? 3 : 2;
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(f.w) * f.h);
    for (auto& i : indices) i = static_cast<std::uint8_t>(k++ % (1 << bits));
    std::vector<std::uint8_t> codes;
    lzw.Encode(indices.data(), indices.size(), bits, codes);
    framelark::PutImageData(out, bits, codes);
  }
  framelark::PutTrailer(out);
  return out;
}

// A bottom-up bitmap file of 1, 4 or 8 bits per pixel with a full colour
// table, so that every pixel names one of its entries.
Bytes PaletteBitmap(int width, int height, int bits) {
  const int colours = 1 << bits;
  const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
  const std::size_t offset = 14 + 40 + 4 * static_cast<std::size_t>(colours);
  Bytes b = BitmapHeaders(offset + stride * height, offset, 40, width, height, bits);
  for (int i = 0; i < colours; ++i) Put32(b, 54 + 4 * i, (i * 0x1F3D5Bu) & 0xFFFFFF);
  for (std::size_t i = offset; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 37);
  return b;
}

// A cursor (type 2) or icon (type 1) file of one image with `bits` per
// pixel, `colours` palette entries (0: as many as the bits allow) and an
// AND mask with a transparent corner.
Bytes Cursor(int type, int size, int bits, int colours) {
  const int used = bits <= 8 ? (colours > 0 ? colours : 1 << bits) : 0;
  const std::size_t colour_stride = (static_cast<std::size_t>(size) * bits + 31) / 32 * 4;
  const std::size_t mask_stride = (static_cast<std::size_t>(size) + 31) / 32 * 4;
  const std::size_t image = 40 + 4 * used + (colour_stride + mask_stride) * size;
  Bytes b(6 + 16 + image, 0);
  Put16(b, 2, static_cast<std::uint32_t>(type));
  Put16(b, 4, 1);
  b[6] = static_cast<std::uint8_t>(size);
  b[7] = static_cast<std::uint8_t>(size);
  Put16(b, 10, 1);  // hot spot (or planes, for an icon)
  Put16(b, 12, 2);
  Put32(b, 14, static_cast<std::uint32_t>(image));
  Put32(b, 18, 22);
  Put32(b, 22, 40);
  Put32(b, 26, static_cast<std::uint32_t>(size));
  Put32(b, 30, static_cast<std::uint32_t>(size * 2));
  Put16(b, 34, 1);
  Put16(b, 36, static_cast<std::uint32_t>(bits));
  Put32(b, 54, static_cast<std::uint32_t>(colours));
  std::size_t at = 62;
  for (int i = 0; i < used; ++i, at += 4) Put32(b, at, static_cast<std::uint32_t>(i * 0x1F3D5B));
  for (std::size_t i = 0; i < colour_stride * size; ++i) {
    // Palette indices stay below the colours used.
    const std::size_t value = i * 37;
    b[at + i] = static_cast<std::uint8_t>(bits == 8 ? value % used : value);
  }
  at += colour_stride * size;
  for (int y = 0; y < size / 2; ++y) b[at + mask_stride * y] = 0xF0;
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path root(argv[1]);
  std::error_code error;
  for (const char* target : {"bitmap_file", "gif_decoder", "cursor_file", "left_recording"}) {
    fs::create_directories(root / target, error);
  }
  bool ok = true;
  const auto put = [&](const char* target, const std::string& name, const Bytes& bytes) {
    ok = !bytes.empty() && WriteFile(root / target / name, bytes) && ok;
  };

  const PixelImage small = Picture(12, 7, 1, false);
  put("bitmap_file", "top_down_32.bmp", framelark::WriteBitmapFile(small));
  put("bitmap_file", "bottom_up_24.bmp", Bitmap(Picture(5, 3, 2, true), 24, false, 40, false));
  put("bitmap_file", "bitfields_32.bmp", Bitmap(small, 32, false, 40, true));
  put("bitmap_file", "v4_header_32.bmp", Bitmap(Picture(7, 4, 3, false), 32, true, 108, true));
  put("bitmap_file", "v5_header_24.bmp", Bitmap(Picture(3, 9, 4, true), 24, true, 124, false));
  put("bitmap_file", "palette_8.bmp", PaletteBitmap(9, 5, 8));
  put("bitmap_file", "palette_4.bmp", PaletteBitmap(7, 3, 4));
  put("bitmap_file", "mono_1.bmp", PaletteBitmap(13, 4, 1));
  put("bitmap_file", "colourful_32.bmp", framelark::WriteBitmapFile(Picture(40, 30, 5, true)));

  const fs::path scratch = root / "encoded.tmp";
  PixelImage moved = small;
  moved.At(4, 4) = 0xFF00FF;
  put("gif_decoder", "screen.gif", Encoded({small, small, moved}, scratch));
  put("gif_decoder", "colourful.gif",
      Encoded({Picture(40, 30, 5, true), Picture(40, 30, 9, true)}, scratch));
  put("gif_decoder", "one_pixel.gif", Encoded({PixelImage(1, 1, 0x123456)}, scratch));
  put("gif_decoder", "hand_made.gif", HandMade());
  // Recording files: a picture less its trailer, one whose frames were all
  // saved, and one whose last frame head claims the largest picture.
  Bytes left = Encoded({small, small, moved}, scratch);
  if (!left.empty()) left.pop_back();
  put("left_recording", "left.gif", left);
  Bytes saved = left;
  const Bytes mark = framelark::SavedMark(saved.size());
  saved.insert(saved.end(), mark.begin(), mark.end());
  put("left_recording", "saved.gif", saved);
  Bytes huge = left;
  if (huge.size() > 10) {
    huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;
    framelark::PutImageDescriptor(huge, 0, 0, 65535, 65535, 0);
    Bytes codes;
    const Bytes ones(4000, 1);
    framelark::LzwEncoder().Encode(ones.data(), ones.size(), 2, codes);
    framelark::PutImageData(huge, 2, codes);
  }
  put("left_recording", "huge_frame.gif", huge);
  fs::remove(scratch, error);

  put("cursor_file", "mono_16.cur", Cursor(2, 16, 1, 0));
  put("cursor_file", "sixteen_32.cur", Cursor(2, 32, 4, 0));
  put("cursor_file", "five_colours_8.cur", Cursor(2, 8, 8, 5));
  put("cursor_file", "argb_8.cur", Cursor(2, 8, 32, 0));
  put("cursor_file", "rgb_icon_16.ico", Cursor(1, 16, 24, 0));
  return ok ? 0 : 1;
}
