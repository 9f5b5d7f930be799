// The window picker: a flashing outline marks the window under the mouse
// until the user clicks it.
//
// selection/ owns the region overlay and the window picker. It includes
// engine/ (the recorder's state), platform/ and gif/, never shell/: the
// window that opens it passes itself in as the owner.
#pragma once

#include <functional>
#include <memory>

#include "platform/platform.h"

namespace framelark {

// OutlineWindow and its one control, the canvas that lies exactly over the
// pointed-at window and shows a snapshot of it. The 2-pixel band of the
// window around the canvas is the outline.
struct OutlineWindow {
  std::unique_ptr<platform::Window> form;
  platform::Canvas* outlineCanvas = nullptr;
};

// Opens OutlineWindow (hidden) in dialog mode over `owner` (the main window,
// disabled until the outline is gone); returns at once. The owner's flash
// timer calls OnFlashTimer meanwhile; `picked` runs once the user has
// clicked a window, just before the outline goes (the owner stops its
// flash timer there).
void OpenOutlineWindow(platform::Window& owner, std::function<void()> picked);

// The flash timer's event.
void OnFlashTimer();

// The outline while it is loaded; nullptr otherwise.
OutlineWindow* Outline();

}  // namespace framelark
