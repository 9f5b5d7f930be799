// RecorderWindow: what the recorder needs from the window it works under.
// The recorder reads the user's choices through it (capture mode,
// watermark) and has it show what a recording changes (the status line, the
// locked controls and the crosshair's picture); the capture timer and the
// frame canvas are controls of that window which the recorder drives.
//
// The shell's main window implements it; the recorder's tests implement it
// with a few fields. Everything here runs on the GUI thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace framelark {

enum class CaptureMode { FullScreen, Window, Region, Follow };

class RecorderWindow {
 public:
  virtual ~RecorderWindow() = default;

  // The mode radio button that is checked.
  virtual CaptureMode Mode() const = 0;
  // Whether the watermark box is checked.
  virtual bool WatermarkChecked() const = 0;

  // Replaces the whole status line.
  virtual void ShowStatus(const std::string& text) = 0;
  // A recording started (true) or ended (false): the window locks or
  // unlocks the controls a recording must not change and shows the
  // crosshair's recording or idle picture.
  virtual void ShowRecording(bool recording) = 0;

  // The timer whose events run the capture ticks.
  virtual platform::Timer& CaptureTimer() = 0;
  // The hidden canvas every frame is composed on (see the style below).
  virtual platform::Canvas& FrameCanvas() = 0;
};

// The window the recorder reports to, or none (nullptr): before the main
// window exists and after it is gone, work handed back by a capture tick
// finds no window and is dropped.
void AttachRecorderWindow(RecorderWindow* window);
RecorderWindow* AttachedRecorderWindow();

// The frame canvas's style: every frame is composed on it, grey where no
// grab covers it, with a red pen two pixels wide for the click rings.
inline constexpr platform::Colour kFrameCanvasBackColour = 0x606060;
inline constexpr platform::Colour kFrameCanvasPenColour = 0x0000FF;
inline constexpr int kFrameCanvasPenWidth = 2;
inline constexpr platform::Colour kFrameCanvasTextColour = 0xFFFF00;

inline platform::CanvasStyle FrameCanvasStyle() {
  platform::CanvasStyle style;
  style.backColour = kFrameCanvasBackColour;
  style.penColour = kFrameCanvasPenColour;
  style.penWidth = kFrameCanvasPenWidth;
  style.textColour = kFrameCanvasTextColour;
  style.keepsDrawing = true;  // the previous frame stays under the next grab
  return style;
}

}  // namespace framelark
