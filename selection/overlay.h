// The region overlay: a full-screen window over a frozen picture of the
// screen in which the user drags the rectangle to record.
//
// selection/ owns the region overlay and the window picker. It includes
// engine/ (the recorder's state), platform/ and gif/, never shell/: the
// window that opens it passes itself in as the owner.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace framelark {

// OverlayWindow and its one control, the canvas that shows the snapshot and
// takes the mouse.
struct OverlayWindow {
  std::unique_ptr<platform::Window> form;
  platform::Canvas* selectionCanvas = nullptr;
};

// Opens OverlayWindow in dialog mode over `owner` (the main window, disabled
// meanwhile); returns once the user has closed it with Enter. captureRect
// then holds the last rectangle dragged.
void OpenOverlayWindow(platform::Window& owner);

// The overlay while it is open; nullptr otherwise.
OverlayWindow* Overlay();

}  // namespace framelark
