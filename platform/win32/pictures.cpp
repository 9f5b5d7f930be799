#include "platform/win32/pictures.h"

#include <cstring>

#include "gif/gif_decoder.h"

namespace platform::win32 {
namespace {

bool IsGif(const Bytes& bytes) {
  return bytes.size() >= 6 && std::memcmp(bytes.data(), "GIF8", 4) == 0;
}

std::optional<DecodedPicture> DecodeGifPicture(const Bytes& bytes) {
  framelark::DecodedGif gif;
  if (!framelark::DecodeGif(bytes, gif) || gif.frames.empty()) return std::nullopt;
  DecodedPicture picture;
  picture.width = gif.width;
  picture.height = gif.height;
  picture.loops = gif.loop_count < 0 ? 1 : gif.loop_count == 0 ? 0 : gif.loop_count + 1;
  for (framelark::DecodedFrame& frame : gif.frames) {
    picture.frames.push_back(PictureFrame{std::move(frame.image), frame.delay * 10});
  }
  return picture;
}

}  // namespace

std::optional<DecodedPicture> DecodePicture(const Bytes& bytes) {
  if (IsGif(bytes)) return DecodeGifPicture(bytes);
  auto image = framelark::ReadBitmapFile(bytes);
  if (!image) return std::nullopt;
  for (std::uint32_t& pixel : image->pixels) pixel |= kOpaque;
  DecodedPicture picture;
  picture.width = image->width;
  picture.height = image->height;
  picture.frames.push_back(PictureFrame{std::move(*image), 0});
  picture.loops = 1;
  return picture;
}

std::optional<PixelImage> DecodeStill(const Bytes& bytes) {
  auto picture = DecodePicture(bytes);
  if (!picture || picture->frames.empty()) return std::nullopt;
  return std::move(picture->frames.front().image);
}

bool HasTransparency(const PixelImage& image) {
  for (std::uint32_t pixel : image.pixels) {
    if (!IsOpaque(pixel)) return true;
  }
  return false;
}

HBITMAP CreateTopDownDib(int width, int height, std::uint32_t** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (bitmap == nullptr) {
    *bits = nullptr;
    return nullptr;
  }
  *bits = static_cast<std::uint32_t*>(pixels);
  return bitmap;
}

GdiPicture::GdiPicture(const PixelImage& image) : width_(image.width), height_(image.height) {
  if (width_ <= 0 || height_ <= 0) return;
  // Transparent pixels are 0 and opaque ones have alpha 255: the pixels are
  // already in the premultiplied form AlphaBlend takes.
  transparent_ = HasTransparency(image);
  std::uint32_t* bits = nullptr;
  bitmap_ = CreateTopDownDib(width_, height_, &bits);
  if (bitmap_ == nullptr) return;
  std::memcpy(bits, image.pixels.data(), image.pixels.size() * sizeof(std::uint32_t));
  GdiFlush();
}

GdiPicture::~GdiPicture() {
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
}

void GdiPicture::Draw(HDC dc, int x, int y, int sx, int sy, int w, int h) const {
  if (bitmap_ == nullptr || w <= 0 || h <= 0) return;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap_);
  if (transparent_) {
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, w, h, memory, sx, sy, w, h, blend);
  } else {
    BitBlt(dc, x, y, w, h, memory, sx, sy, SRCCOPY);
  }
  SelectObject(memory, old);
  DeleteDC(memory);
}

}  // namespace platform::win32
