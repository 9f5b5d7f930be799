// The drawing surface: an off-screen 32-bit picture (a DIB section selected
// into a memory DC) that the child window shows. Drawing and reading the
// picture may happen on the capture worker; a mutex guards the DC, and the
// worker never touches the window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/pictures.h"
#include "platform/win32/window.h"

namespace platform::win32 {

class Win32Canvas : public ControlImpl<Canvas> {
 public:
  Win32Canvas(Win32Window& owner, const ControlOptions& options);
  ~Win32Canvas() override;
  void Create(int id);

  void SetStyle(const CanvasStyle& style) override;
  void SetPenColour(Colour colour) override;
  void SetTextColour(Colour colour) override;
  void SetBackgroundPicture(const Bytes& picture) override;
  void Clear() override;
  void DrawRectangle(int x1, int y1, int x2, int y2) override;
  void DrawEllipse(int x1, int y1, int x2, int y2) override;
  void WriteText(int x, int y, const std::string& text) override;
  void DrawPicture(int x, int y, const Bytes& picture) override;
  void DrawImage(int x, int y, const PixelImage& image) override;
  void DrawMaskedImage(int x, int y, const PixelImage& image,
                       const std::vector<std::uint8_t>& opaque) override;
  PixelImage Image() const override;
  PixelView PixelsInPlace() override;
  void Move(const Rect& place) override;
  LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  // All of these expect the mutex held.
  void Resize(int width, int height);
  void FillBack();
  // Copies `image` to x, y, cut to the canvas; only the pixels `opaque` lets
  // through when it is not empty.
  void CopyIn(int x, int y, const PixelImage& image, const std::vector<std::uint8_t>& opaque);
  void UsePen();
  // Something was drawn in the area from left, top to right, bottom: the
  // part on the canvas is repainted.
  void Changed(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom);
  int PenReach() const;
  // Whether the area overlaps the canvas's picture.
  bool Touches(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) const;
  // The whole picture changed other than by a Clear.
  void ChangedAll();
  // Repaints `area` of a shown canvas (GUI thread only).
  void Show(const RECT& area);

  // Ellipses with a side longer than this are not drawn (see DrawEllipse).
  static constexpr std::int64_t kLargestEllipse = 1 << 16;

  mutable std::mutex mutex_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ first_bitmap_ = nullptr;
  std::uint32_t* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  HPEN pen_ = nullptr;
  HGDIOBJ first_pen_ = nullptr;
  CanvasStyle style_;
  std::optional<PixelImage> background_;
  // Whether the picture was what Clear makes of it, apart from the areas
  // drawn on since.
  bool clean_ = false;
  static constexpr std::size_t kMaxRemembered = 64;
  std::vector<RECT> since_clear_;
  bool since_clear_overflow_ = false;
  // A left press holds the mouse here until its release (GUI thread only).
  bool holding_ = false;
};

}  // namespace platform::win32
