// The start-up look at the recordings an earlier run left runs on a thread
// of its own: what it finds is handed to the GUI thread, which asks about
// it; a close while it runs stops it and waits for it. Run under
// ThreadSanitizer too.
#include <filesystem>
#include <string>
#include <vector>

#include "gif/recovery.h"
#include "shell/recovery.h"
#include "tests/support/program_fixture.h"

namespace framelark::testing {
namespace {

class LeftRecordingScanTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    fake.SetThreadMode(platform::fake::ThreadMode::Real);
  }
  // What a run that ended before it saved leaves: `count` recording files
  // of two small frames each.
  static void LeaveRecordings(int count) {
    for (int i = 0; i < count; ++i) {
      GifMaker maker;
      AnimationInfo info;
      info.SetWidth(8);
      info.SetHeight(6);
      GifBegin(maker, info);
      for (int f = 0; f < 2; ++f) {
        GifAddFrame(maker, FrameInfo(), PixelImage(8, 6, 0x102030u * static_cast<unsigned>(f + i)));
      }
      GifLeaveForNextStart(maker);
    }
  }
  int Questions() const { return static_cast<int>(fake.Messages().size()); }
};

TEST_F(LeftRecordingScanTest, WhatTheScanFindsIsAskedAboutOnTheGuiThread) {
  LeaveRecordings(3);
  ASSERT_EQ(FindRecordingFiles().size(), 3u);
  for (int i = 0; i < 3; ++i) fake.QueueYesNo(false);
  StartProgram();
  OfferLeftRecordings();  // as the posted start-up task does
  // The GUI thread goes on meanwhile: F3 needs no scan.
  Recorder().paused.Set(1);
  for (int i = 0; i < 100 && Questions() < 3; ++i) fake.WaitAndRunPending(100);
  EXPECT_EQ(Questions(), 3);
  EXPECT_EQ(fake.ThreadsFinished(), fake.ThreadsStarted());
  EXPECT_TRUE(FindRecordingFiles().empty()) << "No removes each";
}

// Closed at once: the scan is stopped and waited for, wherever it was. A
// file it had not handed over yet stays for the next start, unasked; one it
// had is asked about once the GUI thread runs the hand-over. None is lost
// and none is asked about twice.
TEST_F(LeftRecordingScanTest, ACloseWhileTheScanRunsStopsItAndLosesNoFile) {
  constexpr int kFiles = 12;
  LeaveRecordings(kFiles);
  StartProgram();
  OfferLeftRecordings();
  EndLeftRecordingScan();  // as RunProgram does when its loop has ended
  EXPECT_EQ(fake.ThreadsFinished(), fake.ThreadsStarted());
  fake.RunPending();  // a hand-over that came before the stop: each gets No
  const int asked = Questions();
  EXPECT_TRUE(asked == 0 || asked == kFiles) << asked;
  EXPECT_EQ(static_cast<int>(FindRecordingFiles().size()), kFiles - asked);
  // What is left is free for the next start.
  for (const std::string& path : FindRecordingFiles()) {
    LeftRecording left;
    EXPECT_TRUE(left.Open(path)) << path;
  }
}

}  // namespace
}  // namespace framelark::testing
