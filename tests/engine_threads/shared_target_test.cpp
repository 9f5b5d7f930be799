// What the GUI thread changes while the capture worker and the frame
// encoder run on real threads: the target the window picker leaves
// (pickedWindow, captureRect), and a store that fails on the encoder's
// thread, whose stop comes back to the GUI thread. Run under
// ThreadSanitizer too.
#include "gif/file_io.h"
#include "tests/engine/recording_fixture.h"

namespace framelark::testing {
namespace {

using platform::Point;
using platform::Rect;

class SharedTargetTest : public RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    fake.SetThreadMode(ThreadMode::Real);
  }
  // Every thread started has ended and what they handed back has run.
  bool Settled() {
    const bool ended = RunUntil([&] {
      return fake.ThreadsFinished() == fake.ThreadsStarted() &&
             (!IsRecording() || CaptureTimer().Period() == Recorder().tickInterval);
    });
    fake.RunPending();
    return ended;
  }
};

// The window picker may run during a window-mode recording: its flash
// ticks store the window under the mouse and its rectangle while the worker
// reads the one and rewrites the other. The recording follows the new pick.
TEST_F(SharedTargetTest, WindowModeFollowsAWindowPickedWhileTicksRun) {
  const Rect first{100, 100, 300, 250}, second{400, 300, 600, 450};
  fake.ForeignWindows().push_back({0x5001, first});
  fake.ForeignWindows().push_back({0x5002, second});
  Paint(first, 0x112233);
  Paint(second, 0x445566);
  fake.SetCursorPos(Point{790, 590});
  Choose(Mode::Window, first, 0x5001);
  Start();
  Tick();
  ASSERT_TRUE(Settled());
  ASSERT_EQ(Frames().size(), 1u);

  // The flash ticks' stores land while the next tick runs.
  Tick();
  for (int i = 0; i < 50; ++i) {
    Recorder().pickedWindow.store(i % 2 == 0 ? 0x5002 : 0x5001);
    Recorder().captureRect.Set(i % 2 == 0 ? second : first);
  }
  Recorder().pickedWindow.store(0x5002);
  Recorder().captureRect.Set(second);
  ASSERT_TRUE(Settled());
  Tick();
  ASSERT_TRUE(Settled());

  EXPECT_EQ(Recorder().captureRect.Get(), second);
  // The tick the stores landed in took the one pick or the other; the next
  // one took the last.
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames.front().picture.pixels, PixelImage(200, 150, 0x112233).pixels);
  EXPECT_EQ(frames.back().picture.pixels, PixelImage(200, 150, 0x445566).pixels);
  // The GUI thread reads the encoder's count.
  EXPECT_EQ(Recorder().frameCount.load(), static_cast<int>(frames.size()));
}

// The disk fills while the encoder stores a frame: the stop comes back to
// the GUI thread, which ends the worker and the encoder, and the frames
// stored before stay.
TEST_F(SharedTargetTest, AStoreFailingOnTheEncoderStopsTheRecordingOnTheGuiThread) {
  Choose(Mode::Region, Rect{200, 200, 300, 300});
  Start();
  Tick();
  ASSERT_TRUE(Settled());
  ChangeScreen();
  Tick();
  ASSERT_TRUE(Settled());
  ASSERT_EQ(Recorder().writer.FrameCount(), 2);
  {
    FileFaults full;
    full.failing_write = 1;
    full.later_writes_fail = true;
    const ScopedFileFaults faults(full);
    ChangeScreen();
    Tick();
    ASSERT_TRUE(RunUntil([&] { return !IsRecording(); }));
    ASSERT_TRUE(Settled());
  }
  EXPECT_EQ(Status(), "磁盘已满,录制已停止,请注意保存！");
  EXPECT_EQ(CaptureTimer().Period(), 0);
  EXPECT_EQ(Recorder().frameCount.load(), 2);
  DecodedGif gif;
  ASSERT_TRUE(SavedPicture(gif));
  EXPECT_EQ(gif.frames.size(), 2u);
}

}  // namespace
}  // namespace framelark::testing
