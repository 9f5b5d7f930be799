#include "engine/recording.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <system_error>

#include "engine/capture_rate.h"
#include "engine/capture_tick.h"
#include "engine/mouse_hook.h"
#include "engine/recorder_state.h"
#include "engine/recorder_texts.h"
#include "engine/recorder_window.h"
#include "gif/cursor_file.h"
#include "platform/current.h"

namespace framelark {

namespace {

constexpr const char* kCursorArrowPicture = "cursor_arrow.cur";

// GUI thread only: the window the recorder reports to.
RecorderWindow* g_window = nullptr;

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
  // Set by the full-disk stop, which opens no save dialog; cleared when the
  // user is shown one, and by the next start.
  bool saveNotOffered = false;
};
SaveTracking g_tracking;
// Hundredths of a second of the timer events skipped since the last tick
// started; handed to the next tick, which adds them to pendingDelay.
std::int32_t g_skipped_delay = 0;
// GUI thread only: when, on the platform's clock, the capture period that
// the next timer event ends began.
std::int64_t g_period_began_ms = 0;
// The arrow drawn into every frame, decoded once a recording: a cursor file
// through its mask, or a bitmap file as it is. Read by the worker; replaced
// only while no worker runs.
std::optional<MaskedPicture> g_cursor_arrow;

void RefuseStart(RecorderWindow& w, const char* status) {
  w.ShowStatus(status);
  platform::Current().ShowMessage(kMessageNoTarget);
}

Rect Ordered(const Rect& rect) {
  return Rect{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
              std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
}

// The capture periods that have ended by `now` since the last event: one
// for an event on time, more for one the system delivered late, having
// merged the events that fell due meanwhile (rounded to the nearest period,
// as events come a little early or late). Moves the start of the period on.
std::int32_t PeriodsEnded(std::int64_t now, std::int32_t interval) {
  if (interval <= 0) return 1;
  const std::int64_t periods =
      std::max<std::int64_t>(1, (now - g_period_began_ms + interval / 2) / interval);
  g_period_began_ms += periods * interval;
  return static_cast<std::int32_t>(std::min<std::int64_t>(periods, 1 << 20));
}

void JoinWorker() {
  if (!g_worker) return;
  g_worker->Join();
  g_worker.reset();
}

}  // namespace

void AttachRecorderWindow(RecorderWindow* window) { g_window = window; }
RecorderWindow* AttachedRecorderWindow() { return g_window; }

void StartRecording() {
  if (g_window == nullptr) return;
  RecorderState& r = Recorder();
  RecorderWindow& w = *g_window;
  platform::Platform& p = platform::Current();

  const CaptureMode mode = w.Mode();
  if (mode == CaptureMode::FullScreen) {
    const platform::Size screen = p.ScreenSize();
    r.captureRect.Set(Rect{0, 0, screen.width, screen.height});
  }
  if (mode == CaptureMode::Region || mode == CaptureMode::Follow) {
    // A region dragged up or to the left is the same region; one without
    // width or height is no region at all.
    const Rect region = Ordered(r.captureRect.Get());
    if (region.bottom <= 0 || region.Width() == 0 || region.Height() == 0) {
      RefuseStart(w, kStatusNoRegion);
      return;
    }
    r.captureRect.Set(region);
  } else if (mode == CaptureMode::Window && r.pickedWindow.load() <= 0) {
    RefuseStart(w, kStatusNoWindow);
    return;
  }

  GifReset(r.writer);
  GifRelease(r.writer);

  const Rect rect = r.captureRect.Get();
  r.animation.SetWidth(rect.Width());
  r.animation.SetHeight(rect.Height());

  platform::Canvas& canvas = w.FrameCanvas();
  const Rect place = canvas.Place();
  canvas.Move(Rect{place.left, place.top, place.left + r.animation.Width(),
                   place.top + r.animation.Height()});
  // Resizing keeps what an earlier recording left on the canvas; where a
  // grab does not cover the frame, this recording shows grey instead.
  canvas.Clear();

  ChooseCaptureRate();

  r.animation.flag = 1;
  r.animation.comment = GifComment;
  GifBegin(r.writer, r.animation);

  r.frameCount = 0;
  r.pendingDelay = r.frameDelay;
  r.lastFrame = PixelImage();

  w.ShowRecording(true);

  r.mouseHook = p.InstallMouseHook(MouseHookProc);

  g_cursor_arrow = ReadPictureFile(p.EmbeddedPicture(kCursorArrowPicture));
  NextRecordingGeneration();
  g_recording_runs = true;
  g_tracking.startedSinceSave = true;
  g_tracking.saveNotOffered = false;
  g_skipped_delay = 0;
  RunCaptureTimer(w, r.tickInterval);
}

void RunCaptureTimer(RecorderWindow& window, std::int32_t interval) {
  platform::Timer& timer = window.CaptureTimer();
  if (timer.Period() == 0) g_period_began_ms = platform::Current().MonotonicMs();
  timer.SetPeriod(interval);
}

namespace {

// A stop up to the save: timer, worker and hook end, the target is cleared
// and the controls are unlocked.
void EndRecording(RecorderWindow& w) {
  RecorderState& r = Recorder();
  platform::Platform& p = platform::Current();

  r.pickedWindow.store(0);
  w.CaptureTimer().SetPeriod(0);
  // A tick still running or waiting in pause learns here that the recording
  // is over and adds nothing more; once it has ended the writer is left to
  // the save.
  EndCaptureWorker();
  p.RemoveMouseHook(r.mouseHook);
  // The last frame stayed on the screen until now.
  EndFrameOnShow(r.pendingDelay + g_skipped_delay, w.FrameCanvas());
  GifReleaseScratch(r.writer);
  g_skipped_delay = 0;

  r.captureRect.Set(Rect{0, 0, 0, 0});
  r.pickedWindow.store(0);
  r.lastCursorPos = Point{0, 0};

  w.ShowRecording(false);
}

}  // namespace

void StopRecording() {
  if (g_window == nullptr) return;
  g_window->ShowStatus(kStatusRecordingFinished);
  EndRecording(*g_window);
}

void StopRecordingOnFullDisk() {
  if (g_window == nullptr) return;
  EndRecording(*g_window);
  g_tracking.saveNotOffered = true;
  g_window->ShowStatus(kStatusDiskFull);
}

void OnCaptureTimer() {
  if (g_window == nullptr) return;
  RecorderState& r = Recorder();
  RecorderWindow& w = *g_window;
  platform::Platform& p = platform::Current();

  if (!g_recording_runs) {
    w.CaptureTimer().SetPeriod(0);
    return;
  }
  const bool paused = r.paused.Get() != 0;
  // Counted on every event, so that the count starts afresh after a pause;
  // the time of a pause is not recorded.
  const std::int32_t periods = PeriodsEnded(p.MonotonicMs(), r.tickInterval);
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
      w.ShowStatus(PausedStatus(r.frameCount));
    } else {
      g_skipped_delay += periods * r.frameDelay;
    }
    return;
  }
  // Periods whose events the system merged into this late one were
  // recorded time: they go to the next frame, as skipped ones do.
  if (!paused) g_skipped_delay += (periods - 1) * r.frameDelay;
  JoinWorker();  // its body has returned: this does not wait
  // Otherwise the timer runs on while the tick works, so that every period
  // lasts tickInterval however long the start of a worker takes; while
  // paused it rests until the tick is past its pause wait.
  if (paused) {
    w.CaptureTimer().SetPeriod(0);
    w.ShowStatus(PausedStatus(r.frameCount));
  }

  TickSnapshot tick;
  tick.generation = RecordingGeneration();
  tick.mode = w.Mode();
  tick.watermark = w.WatermarkChecked();
  if (tick.watermark) tick.watermarkText = r.watermarkText.Get();
  tick.screen = p.ScreenSize();
  tick.frameWidth = r.animation.Width();
  tick.frameHeight = r.animation.Height();
  tick.frameDelay = r.frameDelay;
  tick.tickInterval = r.tickInterval;
  tick.canvas = &w.FrameCanvas();
  tick.cursorArrow = g_cursor_arrow ? &*g_cursor_arrow : nullptr;
  tick.skippedDelay = g_skipped_delay;
  g_skipped_delay = 0;
  g_worker_running.store(true);
  try {
    g_worker = p.StartThread([tick] {
      CaptureTick(tick);
      g_worker_running.store(false);
    });
  } catch (const std::system_error&) {
    // No thread to be had now: the period is skipped as one that finds the
    // worker busy, and the next event tries again.
    g_worker_running.store(false);
    g_skipped_delay = tick.skippedDelay + (paused ? 0 : r.frameDelay);
    RunCaptureTimer(w, r.tickInterval);
  }
}

void EndCaptureWorker() {
  g_recording_runs = false;
  NextRecordingGeneration();
  if (RecorderExists()) Recorder().paused.Wake();
  JoinWorker();
  // The frame it handed over last is still encoded: a stop keeps it.
  EndFrameEncoder();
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

void MarkSaveOffered() { g_tracking.saveNotOffered = false; }

bool RecordingAwaitsSaveOffer() { return g_tracking.saveNotOffered && HasUnsavedRecording(); }

void LeaveRecordingForNextStart() {
  // The worker goes first: it may be adding a frame to the writer.
  const bool running = IsRecording();
  EndCaptureWorker();
  if (running && g_window != nullptr) {
    g_window->ShowStatus(kStatusRecordingFinished);
    EndRecording(*g_window);
  }
  GifMaker& writer = Recorder().writer;
  if (HasUnsavedRecording()) {
    GifLeaveForNextStart(writer);
  } else {
    // Saved, or without a frame: nothing to offer, and its file goes.
    GifRelease(writer);
  }
  g_tracking = SaveTracking{};
}

void ResetSaveTrackingForTests() { g_tracking = SaveTracking{}; }

}  // namespace framelark
