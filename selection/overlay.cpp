#include "selection/overlay.h"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/recorder_state.h"
#include "platform/current.h"
#include "selection/popup_window.h"

namespace framelark {
namespace {

constexpr int kEnterKey = 13;

// The overlay as the form gives it; the created handler then spreads it over
// the whole primary screen.
constexpr int kFormWidth = 197;
constexpr int kFormHeight = 221;
constexpr platform::Rect kCanvasPlace{5, 5, 5 + 185, 5 + 210};
constexpr platform::Colour kCanvasBackColour = 0xFFFF00;  // hidden under the snapshot
constexpr platform::Colour kInitialInk = 0xFF;

std::unique_ptr<OverlayWindow> g_overlay;

// The text written at the cursor: its coordinates, and how to confirm.
std::string SelectionText(int x, int y) {
  return "横：" + std::to_string(x) + " 纵:" + std::to_string(y) + " [回车键确定]";
}

// Created: cover the primary screen and freeze its picture. The window is
// still hidden here, so the snapshot shows the desktop as the user sees it.
void OnOverlayCreated() {
  platform::Platform& p = platform::Current();
  OverlayWindow& o = *g_overlay;
  const platform::Size screen = p.ScreenSize();
  o.form->SetWidth(screen.width);  // each change of size fits the canvas
  o.form->SetHeight(screen.height);
  {
    // A failed grab gives no picture, and the canvas shows its colour.
    const platform::PixelImage snapshot =
        p.GrabScreen(platform::Rect{0, 0, screen.width, screen.height});
    o.selectionCanvas->SetBackgroundPicture(snapshot.pixels.empty() ? platform::Bytes{}
                                                                    : WriteBitmapFile(snapshot));
  }
  o.selectionCanvas->Clear();  // shows the snapshot from the first paint on
  o.selectionCanvas->SetPenColour(Recorder().borderColour);
  // Applied when the window is shown: a frameless window then lies at 0, 0
  // with the size of the primary screen, so canvas points are screen points.
  o.form->SetState(platform::WindowState::Maximised);
}

void OnOverlaySizeChanged() {
  OverlayWindow& o = *g_overlay;
  const platform::Rect place = o.form->Place();
  o.selectionCanvas->Move(platform::Rect{0, 0, place.Width(), place.Height()});
}

// Enter is the one way out: the overlay has no title bar and no close
// button, and Escape or any other key is left alone, so that only a
// deliberate Enter ends the selection.
void OnOverlayKeyDown(int key_code) {
  if (key_code != kEnterKey) return;
  g_overlay->form->Destroy();
}

void OnSelectionLeftDown(int x, int y) {
  RecorderState& r = Recorder();
  r.selectionDragging = true;
  r.selectionRect.x1 = x;
  r.selectionRect.y1 = y;
}

void OnSelectionMouseMove(int x, int y) {
  RecorderState& r = Recorder();
  if (!r.selectionDragging) return;
  platform::Canvas& canvas = *g_overlay->selectionCanvas;
  SelectionCorners& s = r.selectionRect;
  // The canvas holds the mouse during a drag, so its moves keep coming when
  // the mouse leaves the primary screen for another one. The rectangle
  // stops at the screen's edges, which it may reach: the edge is its
  // exclusive right or bottom.
  const platform::Size screen = platform::Current().ScreenSize();
  s.x2 = std::clamp(x, 0, std::max(0, screen.width));
  s.y2 = std::clamp(y, 0, std::max(0, screen.height));
  canvas.Clear();  // the snapshot again, without the last rectangle and text
  // The corners as dragged: a drag up or to the left is drawn and recorded
  // the same way, unsorted.
  canvas.DrawRectangle(s.x1, s.y1, s.x2, s.y2);
  canvas.SetTextColour(r.borderColour);
  canvas.WriteText(s.x2, s.y2, SelectionText(s.x2, s.y2));
  // Written whole: a capture tick may be reading it on the worker thread.
  r.captureRect.Set(platform::Rect{s.x1, s.y1, s.x2, s.y2});
}

// The last rectangle and its text stay on the screen, captureRect keeps the
// last copy.
void OnSelectionLeftUp() { Recorder().selectionDragging = false; }

// The canvas lost the mouse during a drag (a system dialog, another window
// took it): the release will not come here, so the drag ends now rather
// than follow a mouse whose button is up.
void OnSelectionCaptureLost() { Recorder().selectionDragging = false; }

// A drag ends with its overlay, whatever ends the overlay: Enter pressed
// with the button still held must not leave a press point behind that the
// next overlay would draw from before any press.
//
// The window object cannot go while it runs its own destruction: it is
// handed to a task that frees it once the GUI thread is back in its loop.
void OnOverlayDestroying() {
  Recorder().selectionDragging = false;
  std::shared_ptr<OverlayWindow> gone(std::move(g_overlay));
  platform::Current().PostToGuiThread([gone] {});
}

}  // namespace

OverlayWindow* Overlay() { return g_overlay.get(); }

void OpenOverlayWindow(platform::Window& owner) {
  if (g_overlay) return;  // already open: the owner window is disabled meanwhile anyway
  platform::Platform& p = platform::Current();

  // Shown when loaded; its background is never seen: the canvas covers it.
  const platform::WindowOptions options =
      CentredPopupOptions(kFormWidth, kFormHeight, true, platform::kDefaultColour);

  auto o = std::make_unique<OverlayWindow>();
  o->form = p.NewWindow(options);
  if (!o->form) return;

  platform::ControlOptions canvas_options;
  canvas_options.name = "画板_画线背景";
  canvas_options.place = kCanvasPlace;
  o->selectionCanvas = &o->form->AddCanvas(canvas_options);
  platform::CanvasStyle style;
  style.backColour = kCanvasBackColour;
  style.penColour = kInitialInk;
  style.penWidth = 0;  // one pixel
  style.textColour = kInitialInk;
  style.keepsDrawing = false;  // drawing goes straight to the screen
  o->selectionCanvas->SetStyle(style);

  g_overlay = std::move(o);
  g_overlay->form->onSizeChanged = OnOverlaySizeChanged;
  g_overlay->form->onKeyDown = OnOverlayKeyDown;
  g_overlay->form->onCloseRequested = [] { return false; };  // only Enter closes
  g_overlay->form->onDestroying = OnOverlayDestroying;
  g_overlay->selectionCanvas->onLeftDown = OnSelectionLeftDown;
  g_overlay->selectionCanvas->onMouseMove = OnSelectionMouseMove;
  g_overlay->selectionCanvas->onLeftUp = OnSelectionLeftUp;
  g_overlay->selectionCanvas->onCaptureLost = OnSelectionCaptureLost;
  OnOverlayCreated();

  // Shows the overlay and waits until Enter has destroyed it.
  p.RunDialog(*g_overlay->form, owner);
  // The wait also ends when the program quits: the overlay goes then too.
  if (g_overlay) g_overlay->form->Destroy();
}

}  // namespace framelark
