// Closing the program while the capture worker runs on a real thread: the
// close ends the tick, waiting in pause or composing its frame, before it
// releases anything the tick uses. Run under ThreadSanitizer too.
#include <chrono>
#include <thread>

#include "engine/recorder_state.h"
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
    if (call == "Image" && !gate_.Reached()) gate_.Arrive();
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

}  // namespace
}  // namespace framelark::testing
