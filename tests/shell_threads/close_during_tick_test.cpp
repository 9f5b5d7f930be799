// Closing the program, or the session's end, while the capture worker runs
// on a real thread: the tick, waiting in pause or composing its frame, is
// ended before anything it uses is released. Run under ThreadSanitizer too.
#include <chrono>
#include <thread>
#include <vector>

#include "engine/recorder_state.h"
#include "gif/recovery.h"
#include "tests/support/gate.h"
#include "tests/support/program_fixture.h"

namespace framelark::testing {
namespace {

using namespace std::chrono_literals;
using platform::fake::FakeCanvas;
using platform::fake::FakeRadioButton;

class CloseDuringTickTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    fake.SetScreenSize(800, 600, 0x101010);
    fake.SetThreadMode(platform::fake::ThreadMode::Real);
    StartProgram();
  }

  FakeCanvas& FrameCanvas() { return Control<FakeCanvas>("画板_截图中转"); }
  void Tick() { fake.AdvanceClock(Recorder().tickInterval); }
  // A region recording started with the start button.
  void StartRegion() {
    Control<FakeRadioButton>("单选框_区域").SetChecked(true);
    Recorder().captureRect.Set(platform::Rect{200, 200, 300, 300});
    Control<platform::fake::FakePictureButton>("图形按钮_开始").Click();
  }
  void Close() {
    Form().Destroy();
    fake.RunPending();
  }
  // What the program does once its message loop has ended.
  void EndProgram() {
    UnloadMainWindow();
    FreeRecorderState();
    fake.RunPending();  // what a tick handed back finds the program gone
  }

  Gate gate_;
};

TEST_F(CloseDuringTickTest, TickWaitingInPauseEndsBeforeAnythingIsReleased) {
  Recorder().paused.Set(1);
  StartRegion();
  Tick();
  std::this_thread::sleep_for(20ms);
  Close();
  EXPECT_EQ(fake.ThreadsFinished(), fake.ThreadsStarted());
  EXPECT_FALSE(Recorder().writer.HasPicture());
  EXPECT_EQ(fake.InstalledHooks(), 0);
  EndProgram();
  EXPECT_EQ(fake.Grabs(), 0);
}

TEST_F(CloseDuringTickTest, TickComposingItsFrameIsWaitedForBeforeReleasing) {
  StartRegion();
  FrameCanvas().onCall = [this](const std::string& call) {
    if (call == "DrawImage" && !gate_.Reached()) gate_.Arrive();
  };
  Tick();
  ASSERT_TRUE(gate_.WaitReached());
  gate_.OpenAfter(100);  // the GUI thread is busy closing meanwhile
  Close();
  EXPECT_TRUE(gate_.Passed());
  EXPECT_FALSE(Recorder().writer.HasPicture());
  EXPECT_EQ(fake.ThreadsFinished(), fake.ThreadsStarted());
  FrameCanvas().onCall = nullptr;
  EndProgram();
}

// The session ends while the second frame is being composed: the worker is
// ended first, and the recording is kept with the frame stored before.
TEST_F(CloseDuringTickTest, SessionEndWaitsForTheTickThenKeepsTheRecording) {
  StartRegion();
  Tick();
  for (int i = 0; i < 200 && fake.ThreadsFinished() < fake.ThreadsStarted(); ++i) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(Recorder().writer.FrameCount(), 1);
  fake.Screen().At(250, 250) = 0xABCDEF;
  FrameCanvas().onCall = [this](const std::string& call) {
    if (call == "DrawImage" && !gate_.Reached()) gate_.Arrive();
  };
  Tick();
  ASSERT_TRUE(gate_.WaitReached());
  gate_.OpenAfter(100);
  fake.EndSession();
  EXPECT_TRUE(gate_.Passed());
  EXPECT_EQ(fake.ThreadsFinished(), fake.ThreadsStarted());
  EXPECT_FALSE(Recorder().writer.HasPicture());
  EXPECT_EQ(fake.InstalledHooks(), 0);
  FrameCanvas().onCall = nullptr;
  const std::vector<std::string> files = FindRecordingFiles();
  ASSERT_EQ(files.size(), 1u);
  LeftRecording left;
  ASSERT_TRUE(left.Open(files[0]));
  EXPECT_EQ(left.frames(), 1);
  EndProgram();
}

TEST_F(CloseDuringTickTest, SessionEndEndsATickWaitingInPause) {
  Recorder().paused.Set(1);
  StartRegion();
  Tick();
  std::this_thread::sleep_for(20ms);
  fake.EndSession();
  EXPECT_EQ(fake.ThreadsFinished(), fake.ThreadsStarted());
  EXPECT_FALSE(Recorder().writer.HasPicture());
  EXPECT_TRUE(FindRecordingFiles().empty());  // no frame: nothing to offer
  EndProgram();
  EXPECT_EQ(fake.Grabs(), 0);
}

}  // namespace
}  // namespace framelark::testing
