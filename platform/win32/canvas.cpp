#include "platform/win32/canvas.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gif/cursor_file.h"
#include "platform/win32/text.h"
#include "platform/win32/win32_platform.h"

namespace platform::win32 {
namespace {

// Drawing takes any int coordinates: a picture at the mouse position far
// outside the recorded area, a rectangle dragged beyond the screen. Bounds
// are worked out in 64 bits, so that nothing wraps around.
struct Span {
  std::int64_t first = 0;
  std::int64_t end = 0;  // exclusive
  bool Empty() const { return end <= first; }
};

// The part of [first, first + length) that lies in [0, limit).
Span Clip(std::int64_t first, std::int64_t length, int limit) {
  return Span{std::max<std::int64_t>(first, 0), std::min<std::int64_t>(first + length, limit)};
}

// Coordinates as GDI takes them: far outside the canvas a coordinate only
// says "beyond this edge", and GDI gets one just beyond it, by more than the
// pen reaches. The visible pixels stay the same; GDI never sees a value it
// would refuse or work on for long.
int Bound(int value, int limit, int margin) {
  return static_cast<int>(std::clamp<std::int64_t>(value, -static_cast<std::int64_t>(margin),
                                                   static_cast<std::int64_t>(limit) + margin));
}

// A canvas gets no picture with a side longer than a bitmap file can hold:
// it could not be read back, and it would take gigabytes.
bool PictureSizeFits(int width, int height) {
  return width <= framelark::kMaxBitmapSide && height <= framelark::kMaxBitmapSide;
}

}  // namespace

Win32Canvas::Win32Canvas(Win32Window& owner, const ControlOptions& options)
    : ControlImpl(owner, options) {
  std::lock_guard<std::mutex> lock(mutex_);
  dc_ = CreateCompatibleDC(nullptr);
  SetBkMode(dc_, TRANSPARENT);
  SelectObject(dc_, GetStockObject(NULL_BRUSH));
  SelectObject(dc_, GetStockObject(DEFAULT_GUI_FONT));
  SetTextColor(dc_, ToColorRef(style_.textColour));
  UsePen();
  Resize(std::max(0, options.place.Width()), std::max(0, options.place.Height()));
  FillBack();
}

Win32Canvas::~Win32Canvas() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (first_pen_ != nullptr) SelectObject(dc_, first_pen_);
  if (pen_ != nullptr) DeleteObject(pen_);
  if (first_bitmap_ != nullptr) SelectObject(dc_, first_bitmap_);
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  DeleteDC(dc_);
}

void Win32Canvas::Create(int id) { CreateChild(kCanvasClass, 0, true, id); }

void Win32Canvas::Resize(int width, int height) {
  std::uint32_t* bits = nullptr;
  HBITMAP bitmap = width > 0 && height > 0 && PictureSizeFits(width, height)
                       ? CreateTopDownDib(width, height, &bits)
                       : nullptr;
  GdiFlush();
  if (bitmap != nullptr) {
    // The old picture stays at the top-left; new parts get the back colour.
    std::fill(bits, bits + static_cast<std::size_t>(width) * height,
              ColourToPixel(style_.backColour));
    const int rows = std::min(height, height_);
    const int columns = std::min(width, width_);
    for (int y = 0; y < rows && bits_ != nullptr; ++y) {
      std::memcpy(bits + static_cast<std::size_t>(y) * width,
                  bits_ + static_cast<std::size_t>(y) * width_, columns * sizeof(std::uint32_t));
    }
    HGDIOBJ previous = SelectObject(dc_, bitmap);
    if (first_bitmap_ == nullptr) first_bitmap_ = previous;
  } else if (first_bitmap_ != nullptr) {
    SelectObject(dc_, first_bitmap_);
    first_bitmap_ = nullptr;
  }
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  bitmap_ = bitmap;
  bits_ = bits;
  width_ = bitmap != nullptr ? width : 0;
  height_ = bitmap != nullptr ? height : 0;
}

void Win32Canvas::FillBack() {
  if (bits_ == nullptr) return;
  GdiFlush();
  std::fill(bits_, bits_ + static_cast<std::size_t>(width_) * height_,
            ColourToPixel(style_.backColour));
}

void Win32Canvas::UsePen() {
  HPEN pen = CreatePen(PS_SOLID, std::max(1, style_.penWidth), ToColorRef(style_.penColour));
  HGDIOBJ previous = SelectObject(dc_, pen);
  if (first_pen_ == nullptr) first_pen_ = previous;
  if (pen_ != nullptr) DeleteObject(pen_);
  pen_ = pen;
}

void Win32Canvas::Changed(std::int64_t left, std::int64_t top, std::int64_t right,
                          std::int64_t bottom) {
  const Span columns = Clip(left, right - left, width_);
  const Span rows = Clip(top, bottom - top, height_);
  if (columns.Empty() || rows.Empty()) return;
  const RECT area{static_cast<LONG>(columns.first), static_cast<LONG>(rows.first),
                  static_cast<LONG>(columns.end), static_cast<LONG>(rows.end)};
  // Remembered so that the next Clear repaints only what was drawn since.
  if (since_clear_.size() < kMaxRemembered) {
    since_clear_.push_back(area);
  } else {
    since_clear_overflow_ = true;
  }
  Show(area);
}

void Win32Canvas::ChangedAll() {
  clean_ = false;
  Show(RECT{0, 0, width_, height_});
}

void Win32Canvas::Show(const RECT& area) {
  // Only the GUI thread touches the window; what the worker draws on a
  // shown canvas appears with the next repaint.
  if (!Owner().PlatformOf().OnGuiThread()) return;
  if (HWND hwnd = hwnd_) InvalidateRect(hwnd, &area, FALSE);
}

void Win32Canvas::SetStyle(const CanvasStyle& style) {
  std::lock_guard<std::mutex> lock(mutex_);
  style_ = style;
  UsePen();
  SetTextColor(dc_, ToColorRef(style_.textColour));
  FillBack();
  ChangedAll();
}

void Win32Canvas::SetPenColour(Colour colour) {
  std::lock_guard<std::mutex> lock(mutex_);
  style_.penColour = colour;
  UsePen();
}

void Win32Canvas::SetTextColour(Colour colour) {
  std::lock_guard<std::mutex> lock(mutex_);
  style_.textColour = colour;
  SetTextColor(dc_, ToColorRef(colour));
}

void Win32Canvas::SetBackgroundPicture(const Bytes& picture) {
  std::optional<PixelImage> image;
  if (!picture.empty()) image = DecodeStill(picture);
  std::lock_guard<std::mutex> lock(mutex_);
  background_ = std::move(image);
  clean_ = false;  // the next Clear paints everything anew
}

void Win32Canvas::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  FillBack();
  if (background_ && bits_ != nullptr) {
    const int rows = std::min(background_->height, height_);
    const int columns = std::min(background_->width, width_);
    for (int y = 0; y < rows; ++y) {
      const std::uint32_t* source =
          background_->pixels.data() + static_cast<std::size_t>(y) * background_->width;
      std::uint32_t* target = bits_ + static_cast<std::size_t>(y) * width_;
      for (int x = 0; x < columns; ++x) {
        if (IsOpaque(source[x])) target[x] = source[x];
      }
    }
  }
  // After a Clear only what was drawn since the last one differs on the
  // screen: an overlay that redraws its selection on every mouse move then
  // repaints a few strips, not the whole screen.
  if (clean_ && !since_clear_overflow_) {
    for (const RECT& area : since_clear_) Show(area);
  } else {
    Show(RECT{0, 0, width_, height_});
  }
  since_clear_.clear();
  since_clear_overflow_ = false;
  clean_ = true;
}

int Win32Canvas::PenReach() const {
  // How far the pen's line reaches from its path, and a pixel more.
  return std::max(1, style_.penWidth) + 1;
}

bool Win32Canvas::Touches(std::int64_t left, std::int64_t top, std::int64_t right,
                          std::int64_t bottom) const {
  return bits_ != nullptr && right > 0 && bottom > 0 && left < width_ && top < height_;
}

void Win32Canvas::DrawRectangle(int x1, int y1, int x2, int y2) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int reach = PenReach();
  const std::int64_t left = std::min(x1, x2), right = std::max(x1, x2);
  const std::int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
  if (!Touches(left - reach, top - reach, right + reach, bottom + reach)) return;
  // A side beyond an edge is drawn just beyond it: out of sight as before,
  // and the sides that show still cross the whole canvas.
  const int margin = 2 * reach;
  Rectangle(dc_, Bound(x1, width_, margin), Bound(y1, height_, margin), Bound(x2, width_, margin),
            Bound(y2, height_, margin));
  // The four sides, as wide as the pen reaches.
  Changed(left - reach, top - reach, right + reach, top + reach);
  Changed(left - reach, bottom - reach, right + reach, bottom + reach);
  Changed(left - reach, top - reach, left + reach, bottom + reach);
  Changed(right - reach, top - reach, right + reach, bottom + reach);
}

void Win32Canvas::DrawEllipse(int x1, int y1, int x2, int y2) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int reach = PenReach();
  const std::int64_t left = std::min(x1, x2), right = std::max(x1, x2);
  const std::int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
  if (!Touches(left - reach, top - reach, right + reach, bottom + reach)) return;
  // Unlike a rectangle's, an ellipse's visible part depends on its whole
  // box, so it cannot be brought nearer. GDI works along all of its
  // outline: Wine takes tens of milliseconds for one 65536 pixels wide and
  // faults on one a million wide. Larger ones are left out; where one
  // reaches into the canvas it would show as a nearly straight line.
  if (right - left > kLargestEllipse || bottom - top > kLargestEllipse) return;
  Ellipse(dc_, static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
          static_cast<int>(bottom));
  Changed(left - reach, top - reach, right + reach, bottom + reach);
}

void Win32Canvas::WriteText(int x, int y, const std::string& text) {
  const std::wstring wide = Widen(text);
  std::lock_guard<std::mutex> lock(mutex_);
  SIZE extent{};
  GetTextExtentPoint32W(dc_, wide.c_str(), static_cast<int>(wide.size()), &extent);
  // Some glyphs reach a little beyond their advance.
  const std::int64_t left = static_cast<std::int64_t>(x) - 2;
  const std::int64_t right = static_cast<std::int64_t>(x) + extent.cx + 4;
  const std::int64_t bottom = static_cast<std::int64_t>(y) + extent.cy + 1;
  if (!Touches(left, y, right, bottom)) return;
  TextOutW(dc_, x, y, wide.c_str(), static_cast<int>(wide.size()));
  Changed(left, y, right, bottom);
}

void Win32Canvas::DrawPicture(int x, int y, const Bytes& picture) {
  std::optional<PixelImage> image;
  std::vector<std::uint8_t> opaque;
  if (framelark::LooksLikeIconFile(picture)) {
    if (auto cursor = framelark::ReadCursorFile(picture)) {
      image = std::move(cursor->image);
      opaque = std::move(cursor->opaque);
    }
  } else {
    image = DecodeStill(picture);
    if (image && HasTransparency(*image)) {
      opaque.resize(image->pixels.size());
      for (std::size_t i = 0; i < opaque.size(); ++i) opaque[i] = IsOpaque(image->pixels[i]);
    }
  }
  if (!image) return;
  std::lock_guard<std::mutex> lock(mutex_);
  CopyIn(x, y, *image, opaque);
}

void Win32Canvas::DrawImage(int x, int y, const PixelImage& image) {
  std::lock_guard<std::mutex> lock(mutex_);
  CopyIn(x, y, image, {});
}

void Win32Canvas::DrawMaskedImage(int x, int y, const PixelImage& image,
                                  const std::vector<std::uint8_t>& opaque) {
  // A mask of another size than the picture's says nothing: nothing drawn.
  if (opaque.size() != image.pixels.size()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  CopyIn(x, y, image, opaque);
}

void Win32Canvas::CopyIn(int x, int y, const PixelImage& image,
                         const std::vector<std::uint8_t>& opaque) {
  if (bits_ == nullptr) return;
  // The part of the canvas the picture covers, in canvas coordinates; a
  // picture partly or wholly outside, or larger than the canvas, is cut.
  const Span columns = Clip(x, image.width, width_);
  const Span rows = Clip(y, image.height, height_);
  if (columns.Empty() || rows.Empty()) return;
  GdiFlush();
  const std::size_t source_column = static_cast<std::size_t>(columns.first - x);
  const std::size_t count = static_cast<std::size_t>(columns.end - columns.first);
  for (std::int64_t at = rows.first; at < rows.end; ++at) {
    const std::size_t row = static_cast<std::size_t>(at - y);
    const std::size_t source_at = row * image.width + source_column;
    const std::uint32_t* source = image.pixels.data() + source_at;
    std::uint32_t* target =
        bits_ + static_cast<std::size_t>(at) * width_ + static_cast<std::size_t>(columns.first);
    if (opaque.empty()) {
      std::memcpy(target, source, count * sizeof(std::uint32_t));
      continue;
    }
    const std::uint8_t* mask = opaque.data() + source_at;
    for (std::size_t i = 0; i < count; ++i) {
      if (mask[i]) target[i] = source[i];
    }
  }
  Changed(columns.first, rows.first, columns.end, rows.end);
}

PixelImage Win32Canvas::Image() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (bits_ == nullptr) return PixelImage(0, 0);
  GdiFlush();
  const std::size_t count = static_cast<std::size_t>(width_) * height_;
  PixelImage image(width_, height_);
  // GDI leaves the fourth byte as it likes: pixels are 0x00RRGGBB.
  std::uint32_t* target = image.pixels.data();
  for (std::size_t i = 0; i < count; ++i) target[i] = bits_[i] & 0xFFFFFFu;
  return image;
}

PixelView Win32Canvas::PixelsInPlace() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (bits_ == nullptr) return PixelView();
  // GDI batches drawing per thread: the drawing thread flushes its own.
  GdiFlush();
  // GDI leaves the fourth byte as it likes: it is cleared where it is set,
  // so that the pixels are 0x00RRGGBB. Most are clear already and are only
  // read.
  const std::size_t count = static_cast<std::size_t>(width_) * height_;
  for (std::size_t i = 0; i < count; ++i) {
    if ((bits_[i] >> 24) != 0) bits_[i] &= 0xFFFFFFu;
  }
  return PixelView(bits_, width_, height_);
}

void Win32Canvas::Move(const Rect& place) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const int width = std::max(0, place.Width());
    const int height = std::max(0, place.Height());
    if (width != width_ || height != height_) {
      Resize(width, height);
      clean_ = false;
    }
  }
  ChildMove(place);
  Redraw();
}

LRESULT Win32Canvas::OnMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        const RECT& area = ps.rcPaint;
        BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, dc_,
               area.left, area.top, SRCCOPY);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      holding_ = true;
      SetCapture(hwnd);
      auto handler = onLeftDown;
      if (handler) handler(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      return 0;
    }
    case WM_MOUSEMOVE: {
      auto handler = onMouseMove;
      if (handler) handler(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      return 0;
    }
    case WM_LBUTTONUP: {
      holding_ = false;  // the release below is ours, not a loss
      if (GetCapture() == hwnd) ReleaseCapture();
      auto handler = onLeftUp;
      if (handler) handler();
      return 0;
    }
    case WM_CAPTURECHANGED: {
      // Another window took the mouse while the button was held here (a
      // dialog, a drag elsewhere): the release will not come to this canvas.
      if (!holding_ || reinterpret_cast<HWND>(lparam) == hwnd) return 0;
      holding_ = false;
      auto handler = onCaptureLost;
      if (handler) handler();
      return 0;
    }
    default:
      break;
  }
  return ChildWindow::OnMessage(hwnd, message, wparam, lparam);
}

}  // namespace platform::win32
