// The capture worker on a real thread beside the GUI thread: pause and
// resume, a stop or the end of the worker while a tick waits or composes,
// and clicks that land while ticks run. Run under ThreadSanitizer too.
#include <atomic>
#include <chrono>
#include <thread>

#include "engine/mouse_hook.h"
#include "tests/engine/recording_fixture.h"
#include "tests/support/gate.h"

namespace framelark::testing {
namespace {

using namespace std::chrono_literals;
using platform::Point;
using platform::Rect;

class CaptureWorkerTest : public RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    fake.SetThreadMode(ThreadMode::Real);
  }

  // The tick has ended, what it handed back has run and the timer runs.
  bool TickHandedBack() {
    const bool ended = RunUntil([&] {
      return fake.ThreadsFinished() == fake.ThreadsStarted() &&
             CaptureTimer().Period() == Recorder().tickInterval;
    });
    fake.RunPending();  // all the ended worker handed back
    return ended;
  }

  // The worker is held at the canvas call `call` of the next composed frame.
  void HoldWorkerAt(const std::string& call) {
    FrameCanvas().onCall = [this, call](const std::string& c) {
      if (c == call && !gate_.Reached()) gate_.Arrive();
    };
  }
  // A small region recording: its first frame is added, and the worker of
  // the next tick, which has a changed screen to compose, is held at the
  // canvas call `call`.
  bool HoldSecondTickAt(const std::string& call) {
    Choose(Mode::Region, Rect{200, 200, 300, 300});
    Start();
    Tick();
    if (!TickHandedBack()) return false;
    HoldWorkerAt(call);
    ChangeScreen();
    Tick();
    return gate_.WaitReached();
  }
  // What the program does once its window is gone: nothing is left to
  // report to, and the recorder goes.
  void EndProgram() {
    AttachRecorderWindow(nullptr);
    FreeRecorderState();
  }

  Gate gate_;
};

TEST_F(CaptureWorkerTest, RecordingStartedWhilePausedBeginsWhenResumed) {
  TogglePause();
  ASSERT_EQ(Recorder().paused.Get(), 1);
  Choose(Mode::Region, Rect{200, 200, 300, 300});
  Start();
  Tick();
  EXPECT_EQ(Status(), "[暂停状态][F2]停止 [F3]继续 [已录制0帧]");
  EXPECT_EQ(CaptureTimer().Period(), 0);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(fake.Grabs(), 0);

  TogglePause();
  ASSERT_TRUE(TickHandedBack());
  EXPECT_EQ(Delays(), (std::vector<int>{30}));
  EXPECT_EQ(Status(), "[录制状态][F2]停止 [F3]暂停 [已录制1帧]");

  // Paused again in the middle: the wait adds no time to the next delay.
  TogglePause();
  Tick();
  EXPECT_EQ(Status(), "[暂停状态][F2]停止 [F3]继续 [已录制1帧]");
  std::this_thread::sleep_for(50ms);
  TogglePause();
  ASSERT_TRUE(TickHandedBack());
  ChangeScreen();
  Tick();
  ASSERT_TRUE(TickHandedBack());
  EXPECT_EQ(Delays(), (std::vector<int>{60, 30}));
  // Three ticks, and an encoder for each of the two frames.
  EXPECT_EQ(fake.ThreadsStarted(), 5);
}

TEST_F(CaptureWorkerTest, StopWhileATickWaitsInPauseEndsIt) {
  Recorder().paused.Set(1);
  Choose(Mode::FullScreen);
  Start();
  Tick();
  std::this_thread::sleep_for(20ms);
  Stop();  // returns: the waiting tick is woken and ended
  EXPECT_FALSE(!Window().shownRecording.empty() && Window().shownRecording.back());
  fake.RunPending();
  fake.AdvanceClock(3000);
  EXPECT_EQ(fake.Grabs(), 0);
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(CaptureTimer().Period(), 0);
  EXPECT_EQ(fake.ThreadsStarted(), 1);
  EXPECT_EQ(Recorder().paused.Get(), 1);  // the next recording starts paused too
}

TEST_F(CaptureWorkerTest, EndingTheWorkerWhileATickWaitsInPauseEndsIt) {
  Recorder().paused.Set(1);
  Choose(Mode::FullScreen);
  Start();
  Tick();
  std::this_thread::sleep_for(20ms);
  EndCaptureWorker();  // returns: the waiting tick is woken and ended
  EXPECT_EQ(fake.ThreadsFinished(), fake.ThreadsStarted());
  EXPECT_FALSE(IsRecording());
  GifRelease(Recorder().writer);
  EndProgram();
  fake.RunPending();
  EXPECT_EQ(fake.Grabs(), 0);
  EXPECT_TRUE(Frames().empty());
}

TEST_F(CaptureWorkerTest, StopWhileATickComposesAddsNoFrameAfterIt) {
  ASSERT_TRUE(HoldSecondTickAt("DrawImage"));
  gate_.OpenAfter(100);  // the GUI thread is busy stopping meanwhile
  Stop();
  EXPECT_TRUE(gate_.Passed());  // the stop waited for the tick
  FrameCanvas().onCall = nullptr;
  fake.RunPending();
  fake.AdvanceClock(3000);

  EXPECT_EQ(Frames().size(), 1u);
  EXPECT_EQ(Recorder().writer.FrameCount(), 1);
  EXPECT_EQ(CaptureTimer().Period(), 0);
  EXPECT_EQ(Status(), "录制完毕,请注意保存文件！");
}

// The frame encoder works on its own thread: the next tick grabs while the
// previous frame is still being encoded, composes and hands its frame over
// only once that one is in the writer, and a stop waits for both.
TEST_F(CaptureWorkerTest, TheNextFrameIsGrabbedWhileThePreviousIsEncoded) {
  Gate encoder_gate;
  std::atomic<int> added{0};
  SetFrameSinkForTests([&](const FrameInfo&, const PixelImage&) {
    if (++added == 2) encoder_gate.Arrive();  // the second frame's encoder is held
  });
  Choose(Mode::Region, Rect{200, 200, 300, 300});
  Start();
  Tick();
  ASSERT_TRUE(TickHandedBack());
  ChangeScreen();
  Tick();
  ASSERT_TRUE(encoder_gate.WaitReached());
  ASSERT_TRUE(RunUntil([&] { return CaptureTimer().Period() == 300; }));

  // The third tick grabs meanwhile, and waits for the encoder before it
  // draws on the canvas the encoder reads.
  const int grabs = fake.Grabs();
  std::atomic<bool> drew{false};
  FrameCanvas().onCall = [&](const std::string& call) {
    if (call == "DrawImage") drew = true;
  };
  // The second tick's worker has ended (only the held encoder runs), so the
  // third event starts a tick rather than finding the worker busy.
  ASSERT_TRUE(RunUntil([&] { return fake.ThreadsFinished() == fake.ThreadsStarted() - 1; }));
  ChangeScreen();
  Tick();
  ASSERT_TRUE(RunUntil([&] { return fake.Grabs() == grabs + 1; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(drew.load());
  EXPECT_EQ(added.load(), 2);

  encoder_gate.OpenAfter(100);  // the GUI thread is busy stopping meanwhile
  Stop();
  EXPECT_TRUE(encoder_gate.Passed());  // the stop waited for the encoder
  EXPECT_EQ(fake.ThreadsFinished(), fake.ThreadsStarted());
  FrameCanvas().onCall = nullptr;
  // The third frame's tick was still waiting at the stop: its period went to
  // the second frame, which the stop kept with the time until then.
  EXPECT_EQ(Recorder().writer.FrameCount(), 2);
  EXPECT_EQ(Recorder().frameCount.load(), 2);
  const std::vector<int> delays = Delays();
  ASSERT_EQ(delays.size(), 2u);
  EXPECT_EQ(delays[0], 30);
  EXPECT_GE(delays[1], 60);
}

TEST_F(CaptureWorkerTest, EndingTheWorkerWhileATickComposesWaitsForIt) {
  ASSERT_TRUE(HoldSecondTickAt("DrawImage"));
  gate_.OpenAfter(100);  // the GUI thread is busy ending the worker meanwhile
  EndCaptureWorker();
  EXPECT_TRUE(gate_.Passed());
  GifRelease(Recorder().writer);
  EXPECT_EQ(Frames().size(), 1u);
  EndProgram();
  fake.RunPending();  // what the tick handed back finds the program gone
}

TEST_F(CaptureWorkerTest, ClicksWhileTicksRunAllShowInAFrame) {
  constexpr std::uintptr_t kDown[] = {0x0201, 0x0204}, kUp[] = {0x0202, 0x0205};
  Choose(Mode::Region, Rect{0, 0, 160, 120});
  fake.SetCursorPos(Point{100, 80});
  Start();
  Tick();
  ASSERT_TRUE(TickHandedBack());

  constexpr int kTicks = 40;
  std::vector<bool> rings;
  for (int i = 0; i <= kTicks; ++i) {
    FrameCanvas().ClearOps();
    fake.SetCursorPos(Point{100 + (i % 2 == 0 ? 1 : -1), 80});
    Tick();
    if (i < kTicks) {  // a click while the worker composes
      fake.SendMouseMessage(kDown[i % 2]);
      fake.SendMouseMessage(kUp[i % 2]);
    }
    ASSERT_TRUE(TickHandedBack());
    rings.push_back(!OpsOf(DrawOp::Ellipse).empty());
  }
  // Each click shows in the frame it landed in or in the next one.
  for (int i = 0; i < kTicks; ++i) EXPECT_TRUE(rings[i] || rings[i + 1]) << i;
  EXPECT_EQ(Recorder().clickCode.load(), 0);
  EXPECT_EQ(static_cast<int>(Frames().size()), kTicks + 2);
}

// A tick that takes longer than the period (a slow encode) must not hold the
// GUI thread: the timer events that come meanwhile are skipped, and their
// periods go into the next frame's delay.
TEST_F(CaptureWorkerTest, TimerEventsWhileATickRunsAreSkippedAndTheirTimeKept) {
  ASSERT_TRUE(HoldSecondTickAt("DrawImage"));
  ASSERT_TRUE(RunUntil([&] { return CaptureTimer().Period() == 300; }));  // re-armed

  fake.AdvanceClock(3 * 300);
  EXPECT_FALSE(gate_.Passed());         // the GUI thread went on without the worker
  EXPECT_EQ(fake.ThreadsStarted(), 3);  // the first tick, its frame's encoder, the held tick
  EXPECT_EQ(CaptureTimer().Period(), 300);

  gate_.Open();
  ASSERT_TRUE(TickHandedBack());
  FrameCanvas().onCall = nullptr;
  ChangeScreen();
  Tick();
  ASSERT_TRUE(TickHandedBack());
  // Six periods: the first tick, the held one, three skipped, the last: the
  // held frame stayed on the screen for four of them.
  EXPECT_EQ(Delays(), (std::vector<int>{30, 120, 30}));
}

// F3 while a tick is still at work: the next timer event shows the pause at
// once, whether the worker then rests in its pause wait or ends its frame.
TEST_F(CaptureWorkerTest, PauseShowsAtTheNextTimerEventWhileATickWorks) {
  ASSERT_TRUE(HoldSecondTickAt("DrawImage"));
  TogglePause();
  Tick();
  EXPECT_FALSE(gate_.Passed());
  EXPECT_EQ(Status(), "[暂停状态][F2]停止 [F3]继续 [已录制1帧]");
  gate_.Open();
  ASSERT_TRUE(TickHandedBack());
  EXPECT_EQ(Status(), "[暂停状态][F2]停止 [F3]继续 [已录制2帧]");
}

// F3 while a tick composes its frame: the count that tick hands back comes
// with the pause text.
TEST_F(CaptureWorkerTest, StatusNeverShowsRecordingWhilePaused) {
  ASSERT_TRUE(HoldSecondTickAt("DrawImage"));
  TogglePause();
  gate_.Open();
  ASSERT_TRUE(TickHandedBack());
  EXPECT_EQ(Frames().size(), 2u);
  EXPECT_EQ(Status(), "[暂停状态][F2]停止 [F3]继续 [已录制2帧]");

  FrameCanvas().onCall = nullptr;
  TogglePause();
  ChangeScreen();
  Tick();
  ASSERT_TRUE(TickHandedBack());
  EXPECT_EQ(Status(), "[录制状态][F2]停止 [F3]暂停 [已录制3帧]");
}

}  // namespace
}  // namespace framelark::testing
