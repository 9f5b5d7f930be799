// The recorder on the fake backend under a window of the test's own
// (TestRecorderWindow), without the program around it: a painted screen,
// the capture mode and target chosen as the mode buttons and the selection
// windows leave them, the clock moved one capture period at a time, and
// every frame handed to the writer kept.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/capture_tick.h"
#include "engine/recorder_state.h"
#include "engine/recorder_window.h"
#include "engine/recording.h"
#include "gif/bitmap_file.h"
#include "gif/gif_decoder.h"
#include "gif/gif_writer.h"
#include "platform/current.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/test_folder.h"

namespace framelark::testing {

using platform::fake::DrawOp;
using platform::fake::FakeCanvas;
using platform::fake::FakePlatform;
using platform::fake::FakeTimer;
using platform::fake::ThreadMode;

// The arrow drawn into the frames in these tests: a 3 x 5 block whose
// bottom-right pixel is the tip (2, 4), so the tip lands on the mouse.
inline constexpr std::uint32_t kArrowPixel = 0xFF00FF;
// Grey where nothing was drawn yet (the frame canvas's background).
inline constexpr std::uint32_t kCanvasGrey = 0x606060;

inline Bytes ArrowPicture() { return WriteBitmapFile(PixelImage(3, 5, kArrowPixel)); }

struct SunkFrame {
  int delay = 0;
  PixelImage picture;
};

using Mode = CaptureMode;

// Where the main window keeps its frame canvas: the recorder sizes it from
// there.
inline constexpr platform::Rect kCanvasPlace{16, 75, 66, 125};

// The window the recorder reports to: the mode and the watermark box are
// fields, the status line and the locking of the controls are kept for the
// test to read, and the capture timer and the frame canvas live on a hidden
// fake window.
class TestRecorderWindow final : public RecorderWindow {
 public:
  explicit TestRecorderWindow(FakePlatform& fake) {
    platform::WindowOptions options;
    options.title = "recorder test";
    options.size = platform::Size{200, 200};
    options.visible = false;
    form_ = fake.NewWindow(options);
    platform::ControlOptions canvas;
    canvas.name = "frame canvas";
    canvas.place = kCanvasPlace;
    canvas.visible = false;
    canvas_ = &static_cast<FakeCanvas&>(form_->AddCanvas(canvas));
    canvas_->SetStyle(FrameCanvasStyle());
    timer_ = &static_cast<FakeTimer&>(form_->AddTimer("capture timer"));
    timer_->onTick = OnCaptureTimer;
  }

  CaptureMode Mode() const override { return mode; }
  bool WatermarkChecked() const override { return watermark; }
  void ShowStatus(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = text;
  }
  void ShowRecording(bool on) override { shownRecording.push_back(on); }
  platform::Timer& CaptureTimer() override { return *timer_; }
  platform::Canvas& FrameCanvas() override { return *canvas_; }

  std::string Status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
  }
  FakeCanvas& Canvas() { return *canvas_; }
  FakeTimer& Timer() { return *timer_; }

  CaptureMode mode = CaptureMode::FullScreen;
  bool watermark = false;
  // Every change of whether the window shows a recording (its controls
  // locked), in order.
  std::vector<bool> shownRecording;

 private:
  std::unique_ptr<platform::Window> form_;
  FakeCanvas* canvas_ = nullptr;
  FakeTimer* timer_ = nullptr;
  mutable std::mutex mutex_;
  std::string status_;
};

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetCurrent(&fake);
    recording_folder_.emplace();
    ResetSaveTrackingForTests();
    fake.SetScreenSize(800, 600, 0x101010);
    fake.SetEmbeddedPicture("cursor_arrow.cur", ArrowPicture());
    SetFrameSinkForTests([this](const FrameInfo& frame, const PixelImage& picture) {
      std::lock_guard<std::mutex> lock(frames_mutex_);
      frames_.push_back(SunkFrame{frame.Delay(), picture});
    });
    InitRecorderState();
    window_ = std::make_unique<TestRecorderWindow>(fake);
    AttachRecorderWindow(window_.get());
    fake.SetCursorPos(platform::Point{5, 5});
  }

  void TearDown() override {
    // As the program's shutdown does: no tick outlives the recorder.
    EndCaptureWorker();
    AttachRecorderWindow(nullptr);
    fake.RunPending();
    if (RecorderExists()) {
      GifRelease(Recorder().writer);
      FreeRecorderState();
    }
    window_.reset();
    platform::SetCurrent(nullptr);
    SetFrameSinkForTests({});
    recording_folder_.reset();
  }

  // The mode as its radio button leaves it, and the target as the selection
  // windows leave it (captureRect, pickedWindow).
  void Choose(Mode mode, platform::Rect rect = {}, platform::NativeHandle window = 0) {
    window_->mode = mode;
    Recorder().captureRect.Set(rect);
    Recorder().pickedWindow.store(window);
  }

  // The start and stop commands (the start button or F2).
  void Start() { StartRecording(); }
  void Stop() { StopRecording(); }
  // What F3 does.
  void TogglePause() { Recorder().paused.Set(Recorder().paused.Get() == 1 ? 0 : 1); }

  // One capture period: the timer's next event and what it hands back.
  void Tick() { fake.AdvanceClock(Recorder().tickInterval); }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }

  void Paint(platform::Rect r, std::uint32_t pixel) {
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, fake.Screen().height); ++y) {
      for (int x = std::max(r.left, 0); x < std::min(r.right, fake.Screen().width); ++x) {
        fake.Screen().At(x, y) = pixel;
      }
    }
  }
  // Something on the screen changes.
  void ChangeScreen() {
    static std::uint32_t pixel = 0x000100;
    pixel += 0x000100;
    Paint(platform::Rect{0, 0, 800, 600}, pixel);
  }

  TestRecorderWindow& Window() { return *window_; }
  FakeCanvas& FrameCanvas() { return window_->Canvas(); }
  FakeTimer& CaptureTimer() { return window_->Timer(); }
  std::string Status() { return window_->Status(); }

  std::vector<SunkFrame> Frames() {
    std::lock_guard<std::mutex> lock(frames_mutex_);
    return frames_;
  }
  // The delays of the writer's picture as it stands: a frame's delay is set
  // when the next frame comes or the recording stops, so the last one shows
  // the period it was added with until then.
  std::vector<int> Delays() {
    DecodedGif gif;
    if (!SavedPicture(gif)) return {};
    std::vector<int> delays;
    for (const DecodedFrame& frame : gif.frames) delays.push_back(frame.delay);
    return delays;
  }
  // The writer's picture, saved and decoded. Only while no tick runs.
  bool SavedPicture(DecodedGif& gif) {
    TestFolder folder("framelark_saved");
    const std::string path = folder.Path() + "/saved.gif";
    if (!GifSave(Recorder().writer, path)) return false;
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return DecodeGif(bytes, gif);
  }
  std::vector<DrawOp> OpsOf(DrawOp::Kind kind) {
    std::vector<DrawOp> ops;
    for (const DrawOp& op : FrameCanvas().Ops()) {
      if (op.kind == kind) ops.push_back(op);
    }
    return ops;
  }

  // Real threads: runs what the worker hands back until `done` holds.
  bool RunUntil(const std::function<bool()>& done, int timeout_ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      fake.WaitAndRunPending(10);
    }
    return true;
  }

  FakePlatform fake;

 private:
  std::optional<TestRecordingFolder> recording_folder_;
  std::unique_ptr<TestRecorderWindow> window_;
  std::mutex frames_mutex_;
  std::vector<SunkFrame> frames_;
};

}  // namespace framelark::testing
