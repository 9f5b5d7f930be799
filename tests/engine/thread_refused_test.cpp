// A system that gives no thread when the recording asks for one: a frame
// whose encoder cannot start is encoded by the capture worker itself, and a
// period whose capture worker cannot start is skipped, its time going to the
// next frame. The recording goes on and keeps what it recorded.
#include "tests/engine/recording_fixture.h"

namespace framelark::testing {
namespace {

using platform::Rect;

class ThreadRefusedTest : public RecordingTest {
 protected:
  void StartSmallRegion() {
    Choose(Mode::Region, Rect{200, 200, 300, 300});
    Start();
  }
};

TEST_F(ThreadRefusedTest, AFrameWhoseEncoderCannotStartIsEncodedAllTheSame) {
  StartSmallRegion();
  // Each capture worker starts; the frame encoder it then asks for does not.
  int starts = 0;
  fake.refuseThreadStart = [&] { return ++starts % 2 == 0; };
  Tick();
  ChangeScreen();
  Tick();
  fake.refuseThreadStart = nullptr;
  EXPECT_EQ(starts, 4);
  EXPECT_EQ(Recorder().writer.FrameCount(), 2);
  EXPECT_FALSE(Recorder().writer.StoreFailed());
  EXPECT_EQ(Status(), "[录制状态][F2]停止 [F3]暂停 [已录制2帧]");
  Stop();
  EXPECT_EQ(Delays(), (std::vector<int>{30, 30}));
}

TEST_F(ThreadRefusedTest, PeriodsWithoutACaptureWorkerGoToTheNextFrame) {
  StartSmallRegion();
  Tick();
  fake.refuseThreadStart = [] { return true; };
  ChangeScreen();
  Tick();
  Tick();
  EXPECT_EQ(Recorder().writer.FrameCount(), 1);
  EXPECT_EQ(CaptureTimer().Period(), 300);
  fake.refuseThreadStart = nullptr;
  Tick();  // the change, with the time of the two periods before
  EXPECT_EQ(Recorder().writer.FrameCount(), 2);

  // Paused, the timer rests while a worker waits in the pause: with no
  // worker it runs on, and the paused period is no recorded time.
  TogglePause();
  fake.refuseThreadStart = [] { return true; };
  Tick();
  fake.refuseThreadStart = nullptr;
  EXPECT_EQ(CaptureTimer().Period(), 300);
  TogglePause();
  ChangeScreen();
  Tick();
  EXPECT_EQ(Recorder().writer.FrameCount(), 3);
  Stop();
  EXPECT_EQ(Delays(), (std::vector<int>{90, 30, 30}));
}

}  // namespace
}  // namespace framelark::testing
