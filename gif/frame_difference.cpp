#include "gif/frame_difference.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "gif/palette.h"

namespace framelark {

void PlaceFrame(const PixelView& frame, PixelImage& canvas) {
  const int w = std::min(frame.width, canvas.width);
  const int h = std::min(frame.height, canvas.height);
  if (w <= 0 || h <= 0) return;
  for (int y = 0; y < h; ++y) {
    std::memcpy(canvas.Row(y), frame.Row(y), sizeof(std::uint32_t) * w);
  }
}

namespace {

// Little-endian 32-bit words of a packed row.
inline std::uint32_t Load32(const std::uint8_t* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
#else
  return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
#endif
}

inline void Store32(std::uint8_t* p, std::uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(p, &v, sizeof v);
#else
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
#endif
}

inline std::uint32_t Unpacked(const std::uint8_t* a) {
  return a[0] | static_cast<std::uint32_t>(a[1]) << 8 | static_cast<std::uint32_t>(a[2]) << 16;
}

inline bool Differs(const std::uint8_t* a, std::uint32_t b) {
  return ((b ^ Unpacked(a)) & 0xFFFFFFu) != 0;
}

// Writes `count` pixels as B, G, R bytes, four (12 bytes, three words) at a
// time.
void PackRow(const std::uint32_t* pixels, int count, std::uint8_t* out) {
  int x = 0;
  for (; x + 4 <= count; x += 4, out += 12) {
    const std::uint32_t p0 = pixels[x] & 0xFFFFFFu, p1 = pixels[x + 1] & 0xFFFFFFu;
    const std::uint32_t p2 = pixels[x + 2] & 0xFFFFFFu, p3 = pixels[x + 3] & 0xFFFFFFu;
    Store32(out, p0 | p1 << 24);
    Store32(out + 4, p1 >> 8 | p2 << 16);
    Store32(out + 8, p2 >> 16 | p3 << 8);
  }
  for (; x < count; ++x, out += 3) {
    const std::uint32_t p = pixels[x];
    out[0] = static_cast<std::uint8_t>(p);
    out[1] = static_cast<std::uint8_t>(p >> 8);
    out[2] = static_cast<std::uint8_t>(p >> 16);
  }
}

// Bit k set where pixel k of `b` differs from packed pixel k of `a` (k < 4).
inline unsigned Differ4(const std::uint8_t* a, const std::uint32_t* b) {
  const std::uint32_t w0 = Load32(a), w1 = Load32(a + 4), w2 = Load32(a + 8);
  return static_cast<unsigned>(((b[0] ^ w0) & 0xFFFFFFu) != 0) |
         static_cast<unsigned>(((b[1] ^ (w0 >> 24 | w1 << 8)) & 0xFFFFFFu) != 0) << 1 |
         static_cast<unsigned>(((b[2] ^ (w1 >> 16 | w2 << 16)) & 0xFFFFFFu) != 0) << 2 |
         static_cast<unsigned>(((b[3] ^ (w2 >> 8)) & 0xFFFFFFu) != 0) << 3;
}

// Bit k of the index to byte k of a little-endian word.
constexpr std::uint32_t kSpread[16] = {0x00000000u, 0x00000001u, 0x00000100u, 0x00000101u,
                                       0x00010000u, 0x00010001u, 0x00010100u, 0x00010101u,
                                       0x01000000u, 0x01000001u, 0x01000100u, 0x01000101u,
                                       0x01010000u, 0x01010001u, 0x01010100u, 0x01010101u};

// The first x from `from` on and before `to` where packed row `a` and row
// `b` differ; `to` when they do not.
int FirstDifferent(const std::uint8_t* a, const std::uint32_t* b, int from, int to) {
  int x = from;
  for (; x + 4 <= to; x += 4) {
    const unsigned d = Differ4(a + 3 * static_cast<std::size_t>(x), b + x);
    if (d != 0) return x + ((d & 1u) ? 0 : (d & 2u) ? 1 : (d & 4u) ? 2 : 3);
  }
  for (; x < to; ++x) {
    if (Differs(a + 3 * static_cast<std::size_t>(x), b[x])) return x;
  }
  return to;
}

// The last such x before `to` and from `from` on; `from` - 1 when none.
int LastDifferent(const std::uint8_t* a, const std::uint32_t* b, int from, int to) {
  int x = to;
  for (; x - 4 >= from; x -= 4) {
    const unsigned d = Differ4(a + 3 * static_cast<std::size_t>(x - 4), b + x - 4);
    if (d != 0) return x - 4 + ((d & 8u) ? 3 : (d & 4u) ? 2 : (d & 2u) ? 1 : 0);
  }
  for (; x > from; --x) {
    if (Differs(a + 3 * static_cast<std::size_t>(x - 1), b[x - 1])) return x - 1;
  }
  return from - 1;
}

}  // namespace

void PackedPicture::Assign(const PixelView& picture) {
  width_ = picture.width;
  height_ = picture.height;
  bytes_.resize(picture.Count() * 3);
  for (int y = 0; y < height_; ++y) PackRow(picture.Row(y), width_, Row(y));
}

void PackedPicture::Store(const PixelView& picture, const Rect& rect) {
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    PackRow(picture.Row(y) + rect.x, rect.width, Row(y) + static_cast<std::size_t>(rect.x) * 3);
  }
}

void PackedPicture::Unpack(PixelImage& out) const {
  out = PixelImage(width_, height_);
  const std::uint8_t* in = bytes_.data();
  for (std::uint32_t& p : out.pixels) {
    p = Unpacked(in);
    in += 3;
  }
}

void PackedPicture::Clear() {
  width_ = 0;
  height_ = 0;
  std::vector<std::uint8_t>().swap(bytes_);
}

Rect ChangedBounds(const PackedPicture& before, const PixelView& after) {
  Rect r;
  if (before.width() != after.width || before.height() != after.height) {
    return Rect{0, 0, after.width, after.height};
  }
  const int w = after.width;
  const int h = after.height;
  const auto same_row = [&](int y) {
    return FirstDifferent(before.Row(y), after.Row(y), 0, w) == w;
  };
  int top = 0;
  while (top < h && same_row(top)) ++top;
  if (top == h) return r;
  int bottom = h - 1;
  while (bottom > top && same_row(bottom)) --bottom;
  // Between them only the columns outside the bounds found so far are
  // looked at.
  int left = w;
  int right = -1;
  for (int y = top; y <= bottom; ++y) {
    const std::uint8_t* a = before.Row(y);
    const std::uint32_t* b = after.Row(y);
    left = FirstDifferent(a, b, 0, left);
    right = std::max(right, LastDifferent(a, b, right + 1, w));
  }
  r.x = left;
  r.y = top;
  r.width = right - left + 1;
  r.height = bottom - top + 1;
  return r;
}

void CopyRect(const PixelView& image, const Rect& rect, std::vector<std::uint32_t>& out) {
  out.resize(static_cast<std::size_t>(rect.width) * rect.height);
  for (int y = 0; y < rect.height; ++y) {
    std::memcpy(&out[static_cast<std::size_t>(y) * rect.width], image.Row(rect.y + y) + rect.x,
                sizeof(std::uint32_t) * rect.width);
  }
}

bool ChangedMask(const PackedPicture& before, const PixelView& after, const Rect& rect,
                 std::vector<std::uint8_t>& mask, int threads) {
  mask.resize(static_cast<std::size_t>(std::max(rect.width, 0)) * std::max(rect.height, 0));
  if (mask.empty()) return false;
  std::atomic<bool> any_same{false};
  RunOnThreads(std::clamp(threads, 1, rect.height), [&](int part, int parts) {
    const int first = PartStart(rect.height, part, parts);
    const int end = PartStart(rect.height, part + 1, parts);
    std::uint8_t* const begin = mask.data() + static_cast<std::size_t>(first) * rect.width;
    std::uint8_t* m = begin;
    for (int y = first; y < end; ++y) {
      const std::uint8_t* a = before.Row(rect.y + y) + static_cast<std::size_t>(rect.x) * 3;
      const std::uint32_t* b = after.Row(rect.y + y) + rect.x;
      int x = 0;
      for (; x + 4 <= rect.width; x += 4, a += 12) {
        Store32(m, kSpread[Differ4(a, b + x)]);
        m += 4;
      }
      for (; x < rect.width; ++x, a += 3) *m++ = Differs(a, b[x]) ? 1 : 0;
    }
    if (std::memchr(begin, 0, static_cast<std::size_t>(m - begin)) != nullptr) {
      any_same.store(true, std::memory_order_relaxed);
    }
  });
  return any_same.load(std::memory_order_relaxed);
}

}  // namespace framelark
