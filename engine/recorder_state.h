// The recorder's one process-wide set of values: what is captured, the GIF
// writer and its two records, frame timing, the pause flag, the click
// indicator, the watermark and the rectangle dragged in the region overlay.
//
// Two threads share it: the GUI thread (every handler, the mouse hook, the
// hot keys) and the capture worker. The values that cross between them are
// paused, clickCode, captureRect, pickedWindow and watermarkText; each of
// them is an atomic or guarded here. Everything else belongs to one thread
// at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "gif/gif_writer.h"
#include "platform/platform.h"

namespace framelark {

using platform::Colour;
using platform::NativeHandle;
using platform::Point;
using platform::Rect;

// A rectangle shared between threads, always read and written whole.
class SharedRect {
 public:
  Rect Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rect_;
  }
  void Set(const Rect& rect) {
    std::lock_guard<std::mutex> lock(mutex_);
    rect_ = rect;
  }

 private:
  mutable std::mutex mutex_;
  Rect rect_;
};

// A text shared between threads.
class SharedText {
 public:
  std::string Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  void Set(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    text_ = text;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// The pause flag. The capture worker sleeps on it while it is 1 and wakes as
// soon as it changes, without polling. It is a number, not a bool: F3 sets 0
// from 1 and 1 from any other value.
class PauseFlag {
 public:
  std::int32_t Get() const { return value_.load(); }
  void Set(std::int32_t value) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      value_.store(value);
    }
    changed_.notify_all();
  }
  // Wakes every waiter so that it can look at its own stop condition.
  void Wake() {
    { std::lock_guard<std::mutex> lock(mutex_); }
    changed_.notify_all();
  }
  // Waits while the flag is 1 and `stop()` is false. Returns the flag's value.
  std::int32_t WaitWhilePaused(const std::function<bool()>& stop) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return value_.load() != 1 || stop(); });
    return value_.load();
  }

 private:
  std::atomic<std::int32_t> value_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
};

struct SelectionCorners {
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  std::int32_t x2 = 0;
  std::int32_t y2 = 0;
};

// Data members are named in camelCase, as in every struct of the program
// (private members of classes end in an underscore).
struct RecorderState {
  // --- plain values
  std::atomic<NativeHandle> pickedWindow{0};  // window picked in window mode; 0 = none
  NativeHandle mouseHook = 0;
  std::int32_t startHotkeyId = 0;
  std::int32_t pauseHotkeyId = 0;
  PauseFlag paused;               // 0 or 1
  std::int32_t frameDelay = 0;    // hundredths of a second per capture period
  std::int32_t tickInterval = 0;  // capture timer period, milliseconds
  // Frames in the writer: counted by the frame encoder's thread, read by
  // the GUI thread for the status line.
  std::atomic<std::int32_t> frameCount{0};
  std::int32_t pendingDelay = 0;           // hundredths, handed with the next frame
  PixelImage lastFrame;                    // the last grab; the next one goes over it
  std::atomic<std::uint8_t> clickCode{0};  // 0 to 5
  bool leftButtonDown = false;
  bool rightButtonDown = false;
  Colour borderColour = 0;
  SharedText watermarkText;
  std::int32_t watermarkCycle = 0;
  bool selectionDragging = false;

  // --- records
  SharedRect captureRect;
  Point lastCursorPos;
  Point watermarkPos;
  SelectionCorners selectionRect;
  // The recorder's one GifMaker. The frame encoder's thread adds frames to it
  // while a recording runs, one thread at a time (the capture worker waits
  // for the previous one before it hands over the next frame); the GUI
  // thread begins, saves and releases it only while neither exists (a stop
  // or a close ends both first, and F2 starts nothing while a save is under
  // way), so it is never used by two threads at once.
  GifMaker writer;
  AnimationInfo animation;
  FrameInfo frame;
};

// The comment every recording carries.
extern const char* const GifComment;

// Creates the recorder state: every value 0 or empty, the AnimationInfo flag
// 1 and the FrameInfo delay 60.
void InitRecorderState();
// Releases it; calls no writer operation.
void FreeRecorderState();
// The state between InitRecorderState and FreeRecorderState.
RecorderState& Recorder();
bool RecorderExists();

}  // namespace framelark
