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
bool g_recording = false;
// Hundredths of a second of the timer events skipped since the last tick
// started; handed to the next tick, which adds them to PendingDelay.
std::int32_t g_skipped_delay = 0;
// Read by the worker; replaced only while no worker runs.
Bytes g_cursor_arrow;

void RefuseStart(const char* status) {
  Main().SetStatus(status);
  platform::Current().ShowMessage(kMessageNoTarget);
}

// The controls a recording locks, in the order they are locked and unlocked.
void SetRecordingControlsEnabled(MainWindow& w, bool enabled) {
  w.图形按钮_开始->SetEnabled(enabled);
  w.图形按钮_保存->SetEnabled(enabled);
  w.单选框_全屏->SetEnabled(enabled);
  w.单选框_区域->SetEnabled(enabled);
  w.单选框_窗口->SetEnabled(enabled);
  w.选择框_水印->SetEnabled(enabled);
  w.单选框_跟踪录制->SetEnabled(enabled);
  w.图形按钮_停止->SetEnabled(!w.图形按钮_开始->Enabled());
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

  if (w.单选框_全屏->Checked()) {
    const platform::Size screen = p.ScreenSize();
    r.CaptureRect.Set(Rect{0, 0, screen.width, screen.height});
  }
  if (w.单选框_区域->Checked() || w.单选框_跟踪录制->Checked()) {
    // A region dragged up or to the left is the same region; one without
    // width or height is no region at all.
    const Rect region = Ordered(r.CaptureRect.Get());
    if (region.bottom <= 0 || region.Width() == 0 || region.Height() == 0) {
      RefuseStart(kStatusNoRegion);
      return;
    }
    r.CaptureRect.Set(region);
  } else if (w.单选框_窗口->Checked() && r.PickedWindow.load() <= 0) {
    RefuseStart(kStatusNoWindow);
    return;
  }

  GifReset(r.Writer);
  GifRelease(r.Writer);

  const Rect rect = r.CaptureRect.Get();
  r.Animation.SetWidth(rect.Width());
  r.Animation.SetHeight(rect.Height());

  const Rect place = w.画板_截图中转->Place();
  w.画板_截图中转->Move(Rect{place.left, place.top, place.left + r.Animation.Width(),
                             place.top + r.Animation.Height()});
  // Resizing keeps what an earlier recording left on the canvas; where a
  // grab does not cover the frame, this recording shows grey instead.
  w.画板_截图中转->Clear();

  ChooseCaptureRate();

  r.Animation.flag = 1;
  r.Animation.comment = GifComment;
  GifBegin(r.Writer, r.Animation);

  r.FrameCount = 0;
  r.PendingDelay = r.FrameDelay;
  r.LastFrameBytes.clear();

  SetRecordingControlsEnabled(w, false);
  w.图片框_准心->SetPicture(p.EmbeddedPicture(kCrosshairRecordingPicture));

  r.MouseHook = p.InstallMouseHook(MouseHookProc);

  g_cursor_arrow = p.EmbeddedPicture(kCursorArrowPicture);
  NextRecordingGeneration();
  g_recording = true;
  g_skipped_delay = 0;
  w.时钟_截图->SetPeriod(r.TickInterval);
}

namespace {

// A stop up to the save: timer, worker and hook end, the target is cleared
// and the controls are unlocked.
void EndRecording() {
  RecorderState& r = Recorder();
  MainWindow& w = Main();
  platform::Platform& p = platform::Current();

  w.图片框_准心->SetPicture(p.EmbeddedPicture(kCrosshairIdlePicture));
  r.PickedWindow.store(0);
  w.时钟_截图->SetPeriod(0);
  // A tick still running or waiting in pause learns here that the recording
  // is over and adds nothing more; once it has ended the writer is left to
  // the save.
  EndCaptureWorker();
  p.RemoveMouseHook(r.MouseHook);

  r.CaptureRect.Set(Rect{0, 0, 0, 0});
  r.PickedWindow.store(0);
  r.LastCursorPos = Point{0, 0};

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

  if (!g_recording) {
    w.时钟_截图->SetPeriod(0);
    return;
  }
  const bool paused = r.Paused.Get() != 0;
  // The previous tick is still composing or encoding its frame. Waiting for
  // it here would stall the window, the message loop and the mouse hook
  // (which the system drops when it answers late), so this period is
  // skipped; its time goes to the next frame's delay, unless the pause holds
  // the tick (F3 came after it started). The timer runs on.
  if (g_worker_running.load()) {
    if (!paused) g_skipped_delay += r.FrameDelay;
    return;
  }
  JoinWorker();  // its body has returned: this does not wait
  // Otherwise the timer runs on while the tick works, so that every period
  // lasts TickInterval however long the start of a worker takes; while
  // paused it rests until the tick is past its pause wait.
  if (paused) {
    w.时钟_截图->SetPeriod(0);
    w.SetStatus(PausedStatus(r.FrameCount));
  }

  TickSnapshot tick;
  tick.recording = RecordingGeneration();
  tick.windowMode = w.单选框_窗口->Checked();
  tick.followMode = w.单选框_跟踪录制->Checked();
  tick.watermark = w.选择框_水印->Checked();
  if (tick.watermark) tick.watermarkText = r.WatermarkText.Get();
  tick.screen = p.ScreenSize();
  tick.frameWidth = r.Animation.Width();
  tick.frameHeight = r.Animation.Height();
  tick.frameDelay = r.FrameDelay;
  tick.tickInterval = r.TickInterval;
  tick.canvas = w.画板_截图中转;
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
  g_recording = false;
  NextRecordingGeneration();
  if (RecorderExists()) Recorder().Paused.Wake();
  JoinWorker();
}

}  // namespace framelark
