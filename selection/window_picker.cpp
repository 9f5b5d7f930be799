#include "selection/window_picker.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#include "engine/recorder_state.h"
#include "gif/bitmap_file.h"
#include "platform/current.h"
#include "selection/popup_window.h"
#include "selection/window_under_mouse.h"

namespace framelark {
namespace {

// The outline as the form gives it; every showing tick moves and sizes it.
constexpr int kFormWidth = 380;
constexpr int kFormHeight = 112;
constexpr platform::Colour kFormBackColour = 0xFF;  // borderColour from the first show on
constexpr platform::Rect kCanvasPlace{10, 13, 10 + 360, 13 + 85};
constexpr int kBand = 2;  // width of the outline around the window

// The largest window the outline is laid over. Its picture is held several
// times over while it is taken and shown (the grab, the snapshot, the
// canvas's copy), as 32-bit pixels, in a 32-bit process: 40 M pixels is an
// 8K screen with room to spare. A larger window (a program that made its
// window enormous, or one that lies mostly off the screen) is no target.
constexpr std::int64_t kMostSnapshotPixels = 40LL * 1024 * 1024;

std::unique_ptr<OutlineWindow> g_outline;
bool g_held = false;             // the left button is held on the outline
std::function<void()> g_picked;  // what the owner does once a window is picked

bool OutlineLoaded() { return g_outline && g_outline->form->Loaded(); }

// Whether the outline can be laid over `rect`: a picture of it fits in
// memory, and the outline around it in the coordinates of a window.
bool FitsAnOutline(const platform::Rect& rect) {
  constexpr std::int64_t kLeast = std::numeric_limits<std::int32_t>::min() + kBand;
  constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max() - kBand;
  if (rect.left < kLeast || rect.top < kLeast || rect.right > kMost || rect.bottom > kMost) {
    return false;
  }
  const std::int64_t width = static_cast<std::int64_t>(rect.right) - rect.left;
  const std::int64_t height = static_cast<std::int64_t>(rect.bottom) - rect.top;
  return width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
         std::max<std::int64_t>(width, 0) * std::max<std::int64_t>(height, 0) <=
             kMostSnapshotPixels;
}

// Whether `window` is the outline or its canvas: what the mouse is over when
// a hiding tick finds the outline under it.
bool IsOutline(platform::NativeHandle window) {
  return OutlineLoaded() && window != 0 &&
         (window == g_outline->form->Handle() || window == g_outline->outlineCanvas->Handle());
}

// A picture of `rect` as the screen shows it, aligned to the rectangle's
// corner. Only the part on the desktop (all monitors) can be grabbed; a
// window that reaches past its left or top edge (a maximised window does, by
// its frame) gets its picture shifted back into place, so that the snapshot
// lies on the window pixel for pixel.
platform::Bytes SnapshotOf(const platform::Rect& rect) {
  platform::Platform& p = platform::Current();
  const platform::Rect desktop = p.DesktopRect();
  const PixelImage part = p.GrabScreen(rect);
  if (part.pixels.empty()) return {};
  const int skip_x = static_cast<int>(
      std::max<std::int64_t>(0, static_cast<std::int64_t>(desktop.left) - rect.left));
  const int skip_y = static_cast<int>(
      std::max<std::int64_t>(0, static_cast<std::int64_t>(desktop.top) - rect.top));
  if (skip_x == 0 && skip_y == 0) return WriteBitmapFile(part);
  PixelImage whole(rect.Width(), rect.Height());
  for (int y = 0; y < part.height && skip_y + y < whole.height; ++y) {
    for (int x = 0; x < part.width && skip_x + x < whole.width; ++x) {
      whole.At(skip_x + x, skip_y + y) = part.At(x, y);
    }
  }
  return WriteBitmapFile(whole);
}

// Lays the outline over captureRect and shows it. Called while the outline
// is hidden, so the snapshot shows the window, not the outline.
//
// A window too large to take a picture of gets no outline and the picking
// goes on: the next showing tick tries the window then under the mouse.
// captureRect is checked here again because in window mode a running
// recording rewrites it with the rectangle of the recorded window, which
// may have grown meanwhile.
void ShowOutline() {
  RecorderState& r = Recorder();
  OutlineWindow& o = *g_outline;
  const platform::Rect target = r.captureRect.Get();
  if (!FitsAnOutline(target)) return;
  platform::Bytes snapshot;
  try {
    snapshot = SnapshotOf(target);
  } catch (const std::bad_alloc&) {
    return;  // memory too short for this one: as if it were too large
  }
  o.form->SetBackColour(r.borderColour);
  o.form->Move(platform::Rect{target.left - kBand, target.top - kBand, target.right + kBand,
                              target.bottom + kBand});
  o.outlineCanvas->Move(
      platform::Rect{kBand, kBand, kBand + target.Width(), kBand + target.Height()});
  try {
    o.outlineCanvas->SetBackgroundPicture(snapshot);
  } catch (const std::bad_alloc&) {
    return;
  }
  snapshot = {};
  o.outlineCanvas->Clear();  // the snapshot replaces the last window's picture
  o.form->SetVisible(true);
}

// The left button pressed on the shown outline: the user has chosen the
// window it marks. Until the button comes up the flash ticks leave the
// outline shown and the choice as it is, so the release lands on the
// outline and picks that window, however long the button is held and
// wherever the mouse went meanwhile. (A hidden outline would lose the
// release, and the picking would go on after the user chose.)
void OnOutlinePressed(int /*x*/, int /*y*/) { g_held = true; }

// The outline lost the mouse before the release (another window took it,
// a system dialog opened): no release will come, so the flash ticks go on
// as if the button had never been pressed.
void OnOutlineCaptureLost() { g_held = false; }

// The left button released on the outline: the window it marks is the one.
void OnOutlineReleased() {
  g_held = false;
  if (g_picked) g_picked();
  g_outline->form->Destroy();
}

// The window object cannot go while it runs its own destruction: it is
// handed to a task that frees it once the GUI thread is back in its loop.
// From here on the outline counts as not loaded.
void OnOutlineDestroying() {
  std::shared_ptr<OutlineWindow> gone(std::move(g_outline));
  platform::Current().PostToGuiThread([gone] {});
}

}  // namespace

OutlineWindow* Outline() { return OutlineLoaded() ? g_outline.get() : nullptr; }

void OpenOutlineWindow(platform::Window& owner, std::function<void()> picked) {
  if (OutlineLoaded()) return;  // already picking
  platform::Platform& p = platform::Current();

  // Created hidden: the first flash tick shows it.
  const platform::WindowOptions options =
      CentredPopupOptions(kFormWidth, kFormHeight, false, kFormBackColour);

  auto o = std::make_unique<OutlineWindow>();
  o->form = p.NewWindow(options);
  if (!o->form) return;

  platform::ControlOptions canvas_options;
  canvas_options.name = "画板_闪烁数据";
  canvas_options.place = kCanvasPlace;
  o->outlineCanvas = &o->form->AddCanvas(canvas_options);
  platform::CanvasStyle style;
  style.backColour = 0xFFFFFF;  // covered by the snapshot
  style.penColour = 0;
  style.penWidth = 1;
  style.textColour = 0xFF;
  style.keepsDrawing = false;
  o->outlineCanvas->SetStyle(style);

  g_outline = std::move(o);
  g_held = false;
  g_picked = std::move(picked);
  g_outline->form->onDestroying = OnOutlineDestroying;
  g_outline->outlineCanvas->onLeftDown = OnOutlinePressed;
  g_outline->outlineCanvas->onLeftUp = OnOutlineReleased;
  g_outline->outlineCanvas->onCaptureLost = OnOutlineCaptureLost;

  // Hidden: returns at once, and the owner window stays disabled until the
  // outline is gone.
  p.RunDialog(*g_outline->form, owner);
}

void OnFlashTimer() {
  RecorderState& r = Recorder();
  platform::Platform& p = platform::Current();
  if (g_held && OutlineLoaded()) return;  // the user is clicking the outline

  // A hiding tick finds the outline itself under the mouse when the user
  // points at it. The outline is not a target: the window it marks stays
  // picked, so a click that follows still gets the window the user chose.
  const platform::NativeHandle under = WindowUnderMouse();
  platform::Rect rect;
  const bool has_rect = p.WindowRect(under, &rect);
  // A window too large for a picture of it is passed over: it is not
  // picked, and no outline shows while the mouse is over it.
  const bool too_large = has_rect && !FitsAnOutline(rect);
  if (!IsOutline(under) && !too_large) {
    r.pickedWindow.store(under);
    // Written whole: the capture worker reads it in window mode. No window,
    // no rectangle: the last one stays.
    if (has_rect) r.captureRect.Set(rect);
  }

  if (!OutlineLoaded()) return;  // picking has ended; the timer is on its way out
  if (!g_outline->form->Visible()) {
    if (!too_large) ShowOutline();
  } else {
    g_outline->form->SetVisible(false);
  }
}

}  // namespace framelark
