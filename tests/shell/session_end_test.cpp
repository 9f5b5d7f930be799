// Windows ends the session (log-off, shut-down) while the program runs: no
// question and no dialog hold the session up; a running recording is
// stopped and, with any unsaved one, kept on the disk for the next start to
// offer; a saved one goes with its file; the hook and the hot keys are
// released.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/recording.h"
#include "gif/recovery.h"
#include "platform/hotkeys.h"
#include "shell/program.h"
#include "shell/recovery.h"
#include "tests/shell/shell_fixture.h"

namespace framelark::testing {
namespace {

constexpr unsigned kF2 = 113;
constexpr unsigned kF3 = 114;

class SessionEndTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    UseSmallScreen();
    StartProgram();
  }
  // F2, `frames` changed periods.
  void Record(int frames) {
    fake.PressHotKey(kF2);
    for (int i = 0; i < frames; ++i) ChangedTick();
  }
  // The stop button; its save dialog gets `answer`.
  void Stop(std::optional<std::string> answer) {
    fake.QueueSaveAnswer(answer);
    Button("图形按钮_停止").Click();
  }
  // The whole frames of each recording file, as the next start finds them.
  std::vector<int> LeftFrames() {
    std::vector<int> frames;
    for (const std::string& path : FindRecordingFiles()) {
      LeftRecording left;
      EXPECT_TRUE(left.Open(path)) << "still held: " << path;
      frames.push_back(left.frames());
    }
    return frames;
  }
  // What the system sees once the session has ended: nothing of the program
  // is left running or registered, and nothing asked the user.
  void ExpectNothingHeld() {
    EXPECT_FALSE(IsRecording());
    EXPECT_EQ(CaptureTimer().Period(), 0);
    EXPECT_EQ(fake.InstalledHooks(), 0);
    EXPECT_FALSE(fake.HotKeyRegistered(kF2));
    EXPECT_FALSE(fake.HotKeyRegistered(kF3));
    for (std::size_t i = messages_before_; i < fake.Messages().size(); ++i) {
      EXPECT_FALSE(fake.Messages()[i].yesNo) << fake.Messages()[i].text;
    }
  }
  // The process is gone; the program starts again and shows its window.
  // Returns how often it asked about a left recording (answered No).
  int NextStartQuestions() {
    Main().form->Destroy();
    fake.RunPending();
    UnloadMainWindow();
    FreeRecorderState();
    ResetSaveTrackingForTests();
    platform::ResetHotkeyServiceForTests();
    const std::size_t before = fake.Messages().size();
    fake.onMessageLoop = [this] { Button("图形按钮_关闭").Click(); };
    EXPECT_EQ(RunProgram(), 0);
    int questions = 0;
    for (std::size_t i = before; i < fake.Messages().size(); ++i) {
      if (fake.Messages()[i].text == kLeftRecordingQuestion) ++questions;
    }
    return questions;
  }

  // Where the messages of the program under test begin.
  std::size_t messages_before_ = 0;
};

TEST_F(SessionEndTest, ARunningRecordingIsStoppedWithoutADialogAndOfferedAtTheNextStart) {
  Record(3);
  ASSERT_EQ(Recorder().writer.FrameCount(), 3);
  fake.EndSession();
  ExpectNothingHeld();
  EXPECT_TRUE(fake.SaveDialogs().empty());
  EXPECT_TRUE(Button("图形按钮_开始").Enabled());
  EXPECT_EQ(LeftFrames(), std::vector<int>{3});

  fake.QueueYesNo(false);
  EXPECT_EQ(NextStartQuestions(), 1);
  EXPECT_TRUE(FindRecordingFiles().empty());  // No dropped it
}

// Which recordings outlive the session: those with frames no save wrote.
TEST_F(SessionEndTest, UnsavedRecordingsAreKeptAndSavedOnesGo) {
  struct Case {
    const char* name;
    std::function<void()> leave;
    std::vector<int> left;
  };
  const Case cases[] = {
      {"nothing recorded", [] {}, {}},
      {"running without a frame", [this] { Record(0); }, {}},
      {"running, paused",
       [this] {
         Record(2);
         fake.PressHotKey(kF3);
       },
       {2}},
      {"stopped, dialog cancelled",
       [this] {
         Record(2);
         Stop(std::nullopt);
       },
       {2}},
      {"stopped and saved",
       [this] {
         Record(2);
         Stop(PathIn("saved.gif"));
       },
       {}},
      {"saved, then a new recording",
       [this] {
         Record(2);
         Stop(PathIn("saved.gif"));
         Record(1);
       },
       {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_before_ = fake.Messages().size();
    c.leave();
    fake.EndSession();
    ExpectNothingHeld();
    EXPECT_EQ(LeftFrames(), c.left);
    for (int i = 0; i < static_cast<int>(c.left.size()); ++i) fake.QueueYesNo(false);
    EXPECT_EQ(NextStartQuestions(), static_cast<int>(c.left.size()));
    EXPECT_TRUE(FindRecordingFiles().empty());
    // The next case runs in a program of its own.
    FreeRecorderState();
    ResetSaveTrackingForTests();
    platform::ResetHotkeyServiceForTests();
    StartProgram();
  }
}

// The session may end while the save dialog of a stop waits: the recording
// is kept, whatever the dialog is answered before the process goes.
TEST_F(SessionEndTest, TheSessionEndsUnderTheStopsSaveDialog) {
  Record(2);
  bool ended = false;
  fake.onModalDialog = [&] {
    if (ended) return;
    ended = true;
    fake.EndSession();
  };
  Stop(std::nullopt);
  fake.onModalDialog = nullptr;
  ASSERT_TRUE(ended);
  ExpectNothingHeld();
  EXPECT_EQ(LeftFrames(), std::vector<int>{2});
}

}  // namespace
}  // namespace framelark::testing
