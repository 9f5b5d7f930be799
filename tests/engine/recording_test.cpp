// Starting and stopping a recording: the target checks, the capture rate,
// what the window is told, the hook and the timer.
#include <algorithm>

#include "tests/engine/recording_fixture.h"

namespace framelark::testing {
namespace {

using platform::Rect;

TEST_F(RecordingTest, CaptureRateFollowsTheRecordedArea) {
  // The screen is 800 x 600: 480 000 pixels, half of it 240 000.
  const struct Case {
    const char* what;
    Mode mode;
    Rect rect;
    int width, height, delay, interval;
  } cases[] = {
      {"the whole screen", Mode::FullScreen, {}, 800, 600, 50, 500},
      {"the screen's area in another shape", Mode::Region, {0, 0, 960, 500}, 960, 500, 50, 500},
      {"more than half", Mode::Region, {10, 10, 610, 510}, 600, 500, 40, 400},
      {"exactly half", Mode::Region, {0, 0, 400, 600}, 400, 600, 30, 300},
      {"less than half", Mode::Region, {100, 50, 500, 550}, 400, 500, 30, 300},
      {"larger than the screen", Mode::Region, {-100, -50, 900, 650}, 1000, 700, 40, 400},
      {"follow mode, small", Mode::Follow, {0, 0, 200, 100}, 200, 100, 30, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Choose(c.mode, c.rect);
    Start();
    RecorderState& r = Recorder();
    EXPECT_EQ(r.animation.Width(), c.width);
    EXPECT_EQ(r.animation.Height(), c.height);
    EXPECT_EQ(r.frameDelay, c.delay);
    EXPECT_EQ(r.tickInterval, c.interval);
    EXPECT_EQ(r.pendingDelay, c.delay);
    EXPECT_EQ(CaptureTimer().Period(), c.interval);
    EXPECT_EQ(FrameCanvas().Place(), (Rect{16, 75, 16 + c.width, 75 + c.height}));
    EXPECT_EQ(FrameCanvas().Pixels().width, c.width);
    EXPECT_TRUE(r.writer.HasPicture());
    EXPECT_STREQ(r.animation.comment, GifComment);
    Stop();
  }
}

TEST_F(RecordingTest, StartWithoutTargetIsRefusedAndChangesNothing) {
  const struct Case {
    const char* what;
    Mode mode;
    Rect rect;
    const char* status;
  } cases[] = {
      {"region never dragged", Mode::Region, {}, "请选择录制区域！"},
      {"follow mode, no size", Mode::Follow, {}, "请选择录制区域！"},
      {"no window picked", Mode::Window, {10, 10, 200, 200}, "请选择录制窗口！"},
      {"region without width", Mode::Region, {100, 100, 100, 300}, "请选择录制区域！"},
      {"region without height", Mode::Region, {100, 300, 400, 300}, "请选择录制区域！"},
      {"follow mode without width", Mode::Follow, {300, 100, 300, 200}, "请选择录制区域！"},
      {"region above the screen", Mode::Region, {100, -300, 400, -100}, "请选择录制区域！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Choose(c.mode, c.rect);
    const std::size_t messages = fake.Messages().size();
    Start();
    EXPECT_EQ(Status(), c.status);
    ASSERT_EQ(fake.Messages().size(), messages + 1);
    EXPECT_EQ(fake.Messages().back().text, "请选择录制区域,点击十字图形进行选择！");
    EXPECT_EQ(fake.Messages().back().caption, "信息：");
    EXPECT_TRUE(Window().shownRecording.empty());
    EXPECT_FALSE(IsRecording());
    EXPECT_EQ(CaptureTimer().Period(), 0);
    EXPECT_EQ(fake.InstalledHooks(), 0);
    EXPECT_FALSE(Recorder().writer.HasPicture());
    EXPECT_EQ(Recorder().captureRect.Get(), c.rect);
  }
}

TEST_F(RecordingTest, RegionDraggedUpAndLeftIsRecordedAsTheRegion) {
  Paint(Rect{100, 50, 300, 250}, 0x2468AC);
  fake.SetCursorPos(platform::Point{700, 500});  // outside: no arrow in the frame
  Choose(Mode::Region, Rect{300, 250, 100, 50});
  Start();
  EXPECT_EQ(Recorder().captureRect.Get(), (Rect{100, 50, 300, 250}));
  EXPECT_EQ(Recorder().animation.Width(), 200);
  EXPECT_EQ(Recorder().animation.Height(), 200);
  Tick();
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].picture.pixels, PixelImage(200, 200, 0x2468AC).pixels);
}

TEST_F(RecordingTest, StartAndStopTellTheWindowAndLeaveTheFramesForASave) {
  Choose(Mode::FullScreen);
  Start();
  EXPECT_TRUE(IsRecording());
  EXPECT_EQ(Window().shownRecording, (std::vector<bool>{true}));
  EXPECT_EQ(fake.InstalledHooks(), 1);
  EXPECT_NE(Recorder().mouseHook, 0);
  EXPECT_EQ(CaptureTimer().Period(), 500);
  Tick();
  ASSERT_EQ(Frames().size(), 1u);

  const platform::NativeHandle hook = Recorder().mouseHook;
  Stop();
  EXPECT_FALSE(IsRecording());
  EXPECT_EQ(Window().shownRecording, (std::vector<bool>{true, false}));
  EXPECT_EQ(Status(), "录制完毕,请注意保存文件！");
  EXPECT_TRUE(fake.SaveDialogs().empty());  // saving is the window's business
  EXPECT_TRUE(HasUnsavedRecording());
  EXPECT_EQ(fake.InstalledHooks(), 0);
  EXPECT_EQ(Recorder().mouseHook, hook);  // the handle stays
  EXPECT_EQ(CaptureTimer().Period(), 0);
  EXPECT_EQ(Recorder().captureRect.Get(), (Rect{0, 0, 0, 0}));
  EXPECT_EQ(Recorder().lastCursorPos, (platform::Point{0, 0}));
  // The frames stay for the save button.
  EXPECT_EQ(Recorder().writer.FrameCount(), 1);

  // No more ticks after the stop.
  fake.AdvanceClock(5000);
  EXPECT_EQ(Frames().size(), 1u);
}

TEST_F(RecordingTest, StopClearsTheTargetSoOnlyFullScreenStartsAgainAtOnce) {
  fake.ForeignWindows().push_back({0x5001, Rect{10, 10, 110, 110}});
  for (Mode mode : {Mode::Region, Mode::Follow, Mode::Window}) {
    Choose(mode, Rect{10, 10, 110, 110}, 0x5001);
    Start();
    ASSERT_EQ(CaptureTimer().Period(), 300);
    Stop();
    EXPECT_EQ(Recorder().pickedWindow.load(), 0);
    const std::size_t messages = fake.Messages().size();
    Start();  // the same mode again, without choosing a target
    EXPECT_EQ(fake.Messages().size(), messages + 1);
    EXPECT_EQ(CaptureTimer().Period(), 0);
  }
  Choose(Mode::FullScreen);
  Start();
  EXPECT_EQ(CaptureTimer().Period(), 500);
  EXPECT_EQ(Recorder().captureRect.Get(), (Rect{0, 0, 800, 600}));
}

TEST_F(RecordingTest, SecondRecordingStartsAfreshWithTheWriterReset) {
  Choose(Mode::FullScreen);
  Start();
  ChangeScreen();
  Tick();
  ChangeScreen();
  Tick();
  Tick();
  Stop();
  ASSERT_EQ(Recorder().writer.FrameCount(), 2);
  Choose(Mode::FullScreen);
  Start();
  EXPECT_EQ(Recorder().writer.FrameCount(), 0);
  EXPECT_EQ(Recorder().frameCount, 0);
  EXPECT_EQ(Recorder().pendingDelay, 50);
  EXPECT_TRUE(Recorder().lastFrame.pixels.empty());
  Tick();  // the same screen as before: still the first frame of this recording
  EXPECT_EQ(Recorder().writer.FrameCount(), 1);
  EXPECT_EQ(Status(), "[录制状态][F2]停止 [F3]暂停 [已录制1帧]");
}

// Where a grab does not cover the frame (here a window partly off the
// screen), a new recording shows the canvas's grey, not what the previous
// recording left there, also when the frame keeps its size.
TEST_F(RecordingTest, EachRecordingStartsOnAGreyCanvas) {
  Paint(Rect{0, 0, 200, 200}, 0x112233);
  Choose(Mode::Region, Rect{0, 0, 200, 200});
  Start();
  Tick();
  Stop();
  ASSERT_EQ(Frames().size(), 1u);
  ASSERT_EQ(Frames()[0].picture.At(10, 10), 0x112233u);

  fake.ForeignWindows().push_back({0x5001, Rect{-50, -30, 150, 170}});
  Choose(Mode::Window, Rect{-50, -30, 150, 170}, 0x5001);
  Start();
  Tick();
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 2u);
  const PixelImage& frame = frames[1].picture;
  ASSERT_EQ(frame.width, 200);
  EXPECT_EQ(frame.At(10, 10), kCanvasGrey);
  EXPECT_EQ(frame.At(49, 199), kCanvasGrey);
  EXPECT_EQ(frame.At(199, 29), kCanvasGrey);
  EXPECT_EQ(frame.At(50, 30), 0x112233u);  // the grab from the screen's corner on
}

// --- the mouse hook ---------------------------------------------------------

constexpr std::uintptr_t kLeftDown = 0x0201, kLeftUp = 0x0202, kLeftDouble = 0x0203;
constexpr std::uintptr_t kRightDown = 0x0204, kRightUp = 0x0205, kRightDouble = 0x0206;
constexpr std::uintptr_t kMove = 0x0200, kMiddleDown = 0x0207, kMiddleUp = 0x0208, kWheel = 0x020A;

TEST_F(RecordingTest, ClickCodeFollowsTheButtonsAndEveryEventIsPassedOn) {
  const struct Case {
    const char* what;
    std::vector<std::uintptr_t> messages;
    std::vector<int> codes;  // clickCode after each message
  } cases[] = {
      {"left, right, right up, left up, right",
       {kLeftDown, kRightDown, kRightUp, kLeftUp, kRightDown, kRightUp},
       {1, 3, 3, 3, 2, 2}},
      {"right held, then left", {kRightDown, kLeftDown, kLeftUp, kRightUp}, {2, 3, 3, 3}},
      {"a double click as two presses", {kLeftDown, kLeftUp, kLeftDown, kLeftUp}, {1, 1, 1, 1}},
      {"double-click identifiers", {kLeftDouble, kRightDouble}, {4, 5}},
      {"moves, wheel and middle button", {kMove, kWheel, kMiddleDown, kMiddleUp}, {0, 0, 0, 0}},
  };
  Choose(Mode::FullScreen);
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder().clickCode = 0;
    std::vector<int> codes;
    for (std::uintptr_t message : c.messages) {
      EXPECT_EQ(fake.SendMouseMessage(message), 1);  // passed on
      codes.push_back(Recorder().clickCode.load());
    }
    EXPECT_EQ(codes, c.codes);
    EXPECT_FALSE(Recorder().leftButtonDown);
    EXPECT_FALSE(Recorder().rightButtonDown);
  }
  Stop();
  Recorder().clickCode = 0;
  EXPECT_EQ(fake.SendMouseMessage(kLeftDown), 0);  // no hook once stopped
  EXPECT_EQ(Recorder().clickCode.load(), 0);
}

TEST_F(RecordingTest, RefusedHookRecordsWithoutRings) {
  fake.RefuseMouseHook(true);
  Choose(Mode::FullScreen);
  Start();
  EXPECT_EQ(Recorder().mouseHook, 0);
  EXPECT_EQ(CaptureTimer().Period(), 500);
  fake.SendMouseMessage(kLeftDown);
  Tick();
  EXPECT_EQ(Frames().size(), 1u);
  EXPECT_TRUE(OpsOf(DrawOp::Ellipse).empty());
  Stop();
  EXPECT_EQ(std::count(fake.Calls().begin(), fake.Calls().end(), "RemoveMouseHook 0"), 1);
}

}  // namespace
}  // namespace framelark::testing
