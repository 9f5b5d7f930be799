#include "engine/recording.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/capture_rate.h"
#include "engine/capture_tick.h"
#include "engine/mouse_hook.h"
#include "engine/recorder_state.h"
#include "platform/current.h"
#include "shell/commands.h"
#include "shell/main_window.h"
#include "shell/status_texts.h"

namespace framelark {

namespace {

constexpr const char* kCrosshairIdlePicture = "crosshair_idle.gif";
constexpr const char* kCrosshairRecordingPicture = "crosshair_recording.gif";
constexpr const char* kCursorArrowPicture = "cursor_arrow.cur";

// GUI thread only. At most one worker exists: a timer event that finds it
// still running starts no other.
std::unique_ptr<platform::Thread> g_worker;
// Cleared by the worker as its last act, so the GUI thread can tell that
// joining it will not wait.
std::atomic<bool> g_worker_running{false};
// Set by a StartRecording that found its target, cleared when the capture
// worker is ended; IsRecording reads it.
bool g_recording_runs = false;

// What the last successful save wrote (see HasUnsavedRecording).
struct SaveTracking {
  bool startedSinceSave = false;
  int savedFrames = 0;
};
SaveTracking g_tracking;
// Hundredths of a second of the timer events skipped since the last tick
// started; handed to the next tick, which adds them to pendingDelay.
std::int32_t g_skipped_delay = 0;
// Read by the worker; replaced only while no worker runs.
Bytes g_cursor_arrow;

void RefuseStart(const char* status) {
  Main().SetStatus(status);
  platform::Current().ShowMessage(kMessageNoTarget);
}

// The controls a recording locks, in the order they are locked and unlocked.
void SetRecordingControlsEnabled(MainWindow& w, bool enabled) {
  w.startButton->SetEnabled(enabled);
  w.saveButton->SetEnabled(enabled);
  w.fullScreenRadio->SetEnabled(enabled);
  w.regionRadio->SetEnabled(enabled);
  w.windowRadio->SetEnabled(enabled);
  w.watermarkCheckBox->SetEnabled(enabled);
  w.followRadio->SetEnabled(enabled);
  w.stopButton->SetEnabled(!enabled);
}

Rect Ordered(const Rect& rect) {
  return Rect{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
              std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
}

void JoinWorker() {
  if (!g_worker) return;
  g_worker->Join();
  g_worker.reset();
}

}  // namespace

void StartRecording() {
  RecorderState& r = Recorder();
  MainWindow& w = Main();
  platform::Platform& p = platform::Current();

  if (w.fullScreenRadio->Checked()) {
    const platform::Size screen = p.ScreenSize();
    r.captureRect.Set(Rect{0, 0, screen.width, screen.height});
  }
  if (w.regionRadio->Checked() || w.followRadio->Checked()) {
    // A region dragged up or to the left is the same region; one without
    // width or height is no region at all.
    const Rect region = Ordered(r.captureRect.Get());
    if (region.bottom <= 0 || region.Width() == 0 || region.Height() == 0) {
      RefuseStart(kStatusNoRegion);
      return;
    }
    r.captureRect.Set(region);
  } else if (w.windowRadio->Checked() && r.pickedWindow.load() <= 0) {
    RefuseStart(kStatusNoWindow);
    return;
  }

  GifReset(r.writer);
  GifRelease(r.writer);

  const Rect rect = r.captureRect.Get();
  r.animation.SetWidth(rect.Width());
  r.animation.SetHeight(rect.Height());

  const Rect place = w.frameCanvas->Place();
  w.frameCanvas->Move(Rect{place.left, place.top, place.left + r.animation.Width(),
                           place.top + r.animation.Height()});
  // Resizing keeps what an earlier recording left on the canvas; where a
  // grab does not cover the frame, this recording shows grey instead.
  w.frameCanvas->Clear();

  ChooseCaptureRate();

  r.animation.flag = 1;
  r.animation.comment = GifComment;
  GifBegin(r.writer, r.animation);

  r.frameCount = 0;
  r.pendingDelay = r.frameDelay;
  r.lastFrameBytes.clear();

  SetRecordingControlsEnabled(w, false);
  w.crosshairBox->SetPicture(p.EmbeddedPicture(kCrosshairRecordingPicture));

  r.mouseHook = p.InstallMouseHook(MouseHookProc);

  g_cursor_arrow = p.EmbeddedPicture(kCursorArrowPicture);
  NextRecordingGeneration();
  g_recording_runs = true;
  g_tracking.startedSinceSave = true;
  g_skipped_delay = 0;
  w.captureTimer->SetPeriod(r.tickInterval);
}

namespace {

// A stop up to the save: timer, worker and hook end, the target is cleared
// and the controls are unlocked.
void EndRecording() {
  RecorderState& r = Recorder();
  MainWindow& w = Main();
  platform::Platform& p = platform::Current();

  w.crosshairBox->SetPicture(p.EmbeddedPicture(kCrosshairIdlePicture));
  r.pickedWindow.store(0);
  w.captureTimer->SetPeriod(0);
  // A tick still running or waiting in pause learns here that the recording
  // is over and adds nothing more; once it has ended the writer is left to
  // the save.
  EndCaptureWorker();
  p.RemoveMouseHook(r.mouseHook);

  r.captureRect.Set(Rect{0, 0, 0, 0});
  r.pickedWindow.store(0);
  r.lastCursorPos = Point{0, 0};

  SetRecordingControlsEnabled(w, true);
}

}  // namespace

void StopRecording() {
  Main().SetStatus(kStatusRecordingFinished);
  EndRecording();
  SaveRecording();
}

void StopRecordingOnFullDisk() {
  EndRecording();
  Main().SetStatus(kStatusDiskFull);
}

void OnCaptureTimer() {
  RecorderState& r = Recorder();
  MainWindow& w = Main();
  platform::Platform& p = platform::Current();

  if (!g_recording_runs) {
    w.captureTimer->SetPeriod(0);
    return;
  }
  const bool paused = r.paused.Get() != 0;
  // The previous tick is still composing or encoding its frame. Waiting for
  // it here would stall the window, the message loop and the mouse hook
  // (which the system drops when it answers late), so this period is
  // skipped; its time goes to the next frame's delay, unless the pause holds
  // the tick (F3 came after it started). The timer runs on.
  if (g_worker_running.load()) {
    // F3 shows at once even then: a worker that started just before F3 rests
    // in its pause wait until F3 comes again, and would keep the recording
    // text on the line all that time.
    if (paused) {
      w.SetStatus(PausedStatus(r.frameCount));
    } else {
      g_skipped_delay += r.frameDelay;
    }
    return;
  }
  JoinWorker();  // its body has returned: this does not wait
  // Otherwise the timer runs on while the tick works, so that every period
  // lasts tickInterval however long the start of a worker takes; while
  // paused it rests until the tick is past its pause wait.
  if (paused) {
    w.captureTimer->SetPeriod(0);
    w.SetStatus(PausedStatus(r.frameCount));
  }

  TickSnapshot tick;
  tick.generation = RecordingGeneration();
  tick.windowMode = w.windowRadio->Checked();
  tick.followMode = w.followRadio->Checked();
  tick.watermark = w.watermarkCheckBox->Checked();
  if (tick.watermark) tick.watermarkText = r.watermarkText.Get();
  tick.screen = p.ScreenSize();
  tick.frameWidth = r.animation.Width();
  tick.frameHeight = r.animation.Height();
  tick.frameDelay = r.frameDelay;
  tick.tickInterval = r.tickInterval;
  tick.canvas = w.frameCanvas;
  tick.cursorArrow = &g_cursor_arrow;
  tick.skippedDelay = g_skipped_delay;
  g_skipped_delay = 0;
  g_worker_running.store(true);
  g_worker = p.StartThread([tick] {
    CaptureTick(tick);
    g_worker_running.store(false);
  });
}

void EndCaptureWorker() {
  g_recording_runs = false;
  NextRecordingGeneration();
  if (RecorderExists()) Recorder().paused.Wake();
  JoinWorker();
}

bool IsRecording() { return g_recording_runs; }

bool HasUnsavedRecording() {
  if (IsRecording()) return true;
  const GifMaker& writer = Recorder().writer;
  if (!writer.HasPicture() || writer.FrameCount() == 0) return false;
  return g_tracking.startedSinceSave || writer.FrameCount() != g_tracking.savedFrames;
}

void MarkRecordingSaved() {
  g_tracking.startedSinceSave = false;
  g_tracking.savedFrames = Recorder().writer.FrameCount();
}

void ResetSaveTrackingForTests() { g_tracking = SaveTracking{}; }

}  // namespace framelark
