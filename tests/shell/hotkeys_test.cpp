#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "engine/recording.h"
#include "shell/hotkey_feedback.h"
#include "shell/main_window.h"
#include "tests/shell/shell_fixture.h"

namespace framelark::testing {
namespace {

constexpr unsigned kF2 = 113;
constexpr unsigned kF3 = 114;

class HotkeyTest : public ShellTest {};

TEST_F(HotkeyTest, F3TogglesPauseWithOrWithoutARecording) {
  struct Case {
    int before;
    int after;
  };
  // 0 from 1, 1 from anything else.
  const Case cases[] = {{0, 1}, {1, 0}, {2, 1}, {-1, 1}};
  StartProgram();
  for (bool recording : {false, true}) {
    Button("图形按钮_开始").SetEnabled(!recording);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "recording " << recording << ", before " << c.before);
      Recorder().paused.Set(c.before);
      EXPECT_TRUE(fake.PressHotKey(kF3));
      EXPECT_EQ(Recorder().paused.Get(), c.after);
    }
  }
  // Twice is back where it was.
  Recorder().paused.Set(0);
  fake.PressHotKey(kF3);
  fake.PressHotKey(kF3);
  EXPECT_EQ(Recorder().paused.Get(), 0);
}

TEST_F(HotkeyTest, UnknownIdsDoNothing) {
  StartProgram();
  const std::string status = Status();
  fake.ClearCalls();
  for (int id : {0, 33000, 33003, -1}) OnHotkeyFeedback(id, 0);
  EXPECT_EQ(Recorder().paused.Get(), 0);
  EXPECT_EQ(Status(), status);
  EXPECT_TRUE(fake.Calls().empty());
  EXPECT_TRUE(Button("图形按钮_开始").Enabled());
}

TEST_F(HotkeyTest, KeysHeldElsewhereAreRefusedQuietlyAndTheOtherKeyWorks) {
  // F2 refused: F3 still pauses.
  fake.HoldKeyElsewhere(kF2);
  StartProgram();
  ASSERT_EQ(Recorder().startHotkeyId, 0);
  EXPECT_FALSE(fake.PressHotKey(kF2));  // the press goes to the other program
  // A stray feedback with id 0 must not pass for the refused key.
  OnHotkeyFeedback(0, 0);
  EXPECT_TRUE(fake.Messages().empty());
  EXPECT_TRUE(fake.SaveDialogs().empty());
  EXPECT_EQ(Status(), "[F2]开始/停止  [F3]暂停/继续");
  EXPECT_TRUE(fake.PressHotKey(kF3));
  EXPECT_EQ(Recorder().paused.Get(), 1);
}

TEST_F(HotkeyTest, RefusedF3LeavesPauseAlone) {
  fake.HoldKeyElsewhere(kF3);
  StartProgram();
  ASSERT_EQ(Recorder().pauseHotkeyId, 0);
  EXPECT_FALSE(fake.PressHotKey(kF3));
  OnHotkeyFeedback(0, 0);
  EXPECT_EQ(Recorder().paused.Get(), 0);
  EXPECT_TRUE(fake.HotKeyRegistered(kF2));
}

}  // namespace
}  // namespace framelark::testing

namespace framelark::testing {
namespace {

TEST_F(HotkeyTest, F2StartsAndStopsARecording) {
  UseSmallScreen();
  StartProgram();
  fake.PressHotKey(kF2);
  EXPECT_FALSE(Button("图形按钮_开始").Enabled());
  EXPECT_TRUE(Button("图形按钮_停止").Enabled());
  EXPECT_GT(CaptureTimer().Period(), 0);
  ChangedTick();
  ChangedTick();
  const int frames = Recorder().writer.FrameCount();
  ASSERT_GE(frames, 2);

  const std::string path = PathIn("f2.gif");
  fake.QueueSaveAnswer(path);
  fake.PressHotKey(kF2);

  EXPECT_TRUE(Button("图形按钮_开始").Enabled());
  EXPECT_EQ(CaptureTimer().Period(), 0);
  ASSERT_EQ(fake.SaveDialogs().size(), 1u);  // the stop ends in the save dialog
  EXPECT_EQ(Status(), "文件已保存！");
  EXPECT_EQ(ReadGif(path).frames.size(), static_cast<std::size_t>(frames));
}

TEST_F(HotkeyTest, F2AsksTheRecorderNotTheStartButton) {
  UseSmallScreen();
  StartProgram();
  // No recording runs, though the start button looks disabled: F2 starts.
  Button("图形按钮_开始").SetEnabled(false);
  fake.PressHotKey(kF2);
  EXPECT_TRUE(IsRecording());
  EXPECT_TRUE(fake.SaveDialogs().empty());
  EXPECT_GT(CaptureTimer().Period(), 0);
  // A recording runs, though the start button looks enabled: F2 stops it
  // and offers the save.
  Button("图形按钮_开始").SetEnabled(true);
  fake.PressHotKey(kF2);
  EXPECT_FALSE(IsRecording());
  EXPECT_EQ(fake.SaveDialogs().size(), 1u);
  EXPECT_EQ(CaptureTimer().Period(), 0);
  EXPECT_EQ(Status(), "录制文件未保存,请注意保存！");
}

TEST_F(HotkeyTest, F2WithoutATargetIsRefusedWithItsMessage) {
  struct Case {
    const char* radio;
    const char* status;
  };
  const Case cases[] = {
      {"单选框_区域", "请选择录制区域！"},
      {"单选框_跟踪录制", "请选择录制区域！"},
      {"单选框_窗口", "请选择录制窗口！"},
  };
  StartProgram();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radio);
    Radio(c.radio).Click();
    const std::size_t before = fake.Messages().size();
    fake.PressHotKey(kF2);
    EXPECT_EQ(Status(), c.status);
    ASSERT_EQ(fake.Messages().size(), before + 1);
    EXPECT_EQ(fake.Messages().back().text, "请选择录制区域,点击十字图形进行选择！");
    EXPECT_EQ(fake.Messages().back().caption, "信息：");
    EXPECT_TRUE(Button("图形按钮_开始").Enabled());
    EXPECT_EQ(CaptureTimer().Period(), 0);
  }
  EXPECT_TRUE(fake.SaveDialogs().empty());
}

TEST_F(HotkeyTest, F3PausesARunningRecordingAndResumesIt) {
  UseSmallScreen();
  StartProgram();
  fake.PressHotKey(kF2);
  ChangedTick();
  fake.PressHotKey(kF3);
  EXPECT_EQ(Recorder().paused.Get(), 1);
  EXPECT_FALSE(Button("图形按钮_开始").Enabled());  // still recording
  fake.PressHotKey(kF3);
  EXPECT_EQ(Recorder().paused.Get(), 0);
  const int frames = Recorder().writer.FrameCount();
  ChangedTick();
  EXPECT_EQ(Recorder().writer.FrameCount(), frames + 1);
}

// The save dialog keeps the hot keys alive, and the start button is enabled
// under it. F2 there must not start a recording: that would reset the
// writer, and the dialog would save the new recording's first moments
// instead of the one the user stopped.
TEST_F(HotkeyTest, F2InsideTheSaveDialogKeepsTheStoppedRecording) {
  struct Case {
    const char* dialog;
    bool fromSaveButton;
  };
  const Case cases[] = {{"opened by the stop", false}, {"opened by the save button", true}};
  UseSmallScreen();
  StartProgram();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    fake.PressHotKey(kF2);
    for (int i = 0; i < 3; ++i) ChangedTick();
    ASSERT_EQ(Recorder().writer.FrameCount(), 3);
    const int paused = Recorder().paused.Get();
    int dialogs = 0;
    fake.onModalDialog = [&] {
      ++dialogs;
      fake.PressHotKey(kF2);
      ChangedTick();
      fake.PressHotKey(kF3);  // F3 still toggles the pause flag, as anywhere else
    };
    const std::string path = PathIn(c.fromSaveButton ? "button.gif" : "stop.gif");
    if (c.fromSaveButton) {
      fake.QueueSaveAnswer(std::nullopt);
      fake.PressHotKey(kF2);  // stopped with a cancelled dialog first
      fake.QueueSaveAnswer(path);
      Button("图形按钮_保存").Click();
    } else {
      fake.QueueSaveAnswer(path);
      fake.PressHotKey(kF2);
    }
    fake.onModalDialog = nullptr;

    EXPECT_EQ(dialogs, c.fromSaveButton ? 2 : 1);
    EXPECT_EQ(Status(), "文件已保存！");
    // No recording runs, and the file holds the whole stopped one.
    EXPECT_TRUE(Button("图形按钮_开始").Enabled());
    EXPECT_FALSE(Button("图形按钮_停止").Enabled());
    EXPECT_EQ(CaptureTimer().Period(), 0);
    EXPECT_EQ(Recorder().writer.FrameCount(), 3);
    const DecodedGif gif = ReadGif(path);
    ASSERT_EQ(gif.frames.size(), 3u);
    for (const DecodedFrame& frame : gif.frames) EXPECT_EQ(frame.delay, 50);
    EXPECT_EQ(Recorder().paused.Get(), c.fromSaveButton ? paused : 1 - paused);
    Recorder().paused.Set(0);
  }
}

// A held key is one press, whether the system knows the no-repeat flag or
// not; a system that refuses the flag still gets both keys.
TEST_F(HotkeyTest, HeldKeysAreOnePress) {
  UseSmallScreen();
  StartProgram();
  EXPECT_EQ(CountCalls("RegisterSystemHotKey 33001 113 norepeat"), 1);
  EXPECT_EQ(CountCalls("RegisterSystemHotKey 33002 114 norepeat"), 1);
  EXPECT_EQ(fake.HoldHotKey(kF2, 5), 1);
  EXPECT_FALSE(Button("图形按钮_开始").Enabled());  // started, not started and stopped
  EXPECT_EQ(fake.HoldHotKey(kF3, 4), 1);
  EXPECT_EQ(Recorder().paused.Get(), 1);
}

TEST_F(HotkeyTest, SystemWithoutNoRepeatStillGetsBothKeys) {
  fake.RefuseNoRepeat(true);
  UseSmallScreen();
  StartProgram();
  EXPECT_EQ(Recorder().startHotkeyId, 33001);
  EXPECT_EQ(Recorder().pauseHotkeyId, 33002);
  EXPECT_EQ(CountCalls("RegisterSystemHotKey 33001 113"), 1);  // asked again without the flag
  EXPECT_EQ(CountCalls("RegisterSystemHotKey 33002 114"), 1);
  EXPECT_TRUE(fake.PressHotKey(kF2));
  EXPECT_FALSE(Button("图形按钮_开始").Enabled());
  EXPECT_TRUE(fake.PressHotKey(kF3));
  EXPECT_EQ(Recorder().paused.Get(), 1);
}

}  // namespace
}  // namespace framelark::testing

namespace framelark::testing {
namespace {

// Under any modal window of the program F2 starts and stops nothing, as
// under the save dialog: not another refused-start box under the last, not a
// recording that a Yes to the close question then drops, not a recording of
// the about box or the overlay. F3 toggles the pause flag as anywhere else.
TEST_F(HotkeyTest, F2DoesNothingUnderTheProgramsOtherModalWindows) {
  struct Case {
    const char* window;
    bool recording;  // a recording runs when the window opens
    std::function<void()> open;
  };
  UseSmallScreen();
  StartProgram();
  const Case cases[] = {
      {"refused-start box", false,
       [this] {
         Radio("单选框_区域").Click();
         fake.PressHotKey(kF2);
         Radio("单选框_全屏").Click();
       }},
      {"close question", false,
       [this] {
         LeaveStoppedRecording(2);
         fake.QueueYesNo(false);
         EXPECT_FALSE(Form().RequestClose());
         EXPECT_EQ(Recorder().writer.FrameCount(), 2) << "the stopped recording was dropped";
       }},
      {"about box", false, [this] { Button("图形按钮_关于").Click(); }},
      {"about box while recording", true, [this] { Button("图形按钮_关于").Click(); }},
      {"watermark box", false, [this] { Control<FakeCheckBox>("选择框_水印").Click(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    if (c.recording) fake.PressHotKey(kF2);
    ASSERT_EQ(IsRecording(), c.recording);
    const std::size_t messages = fake.Messages().size();
    const std::size_t input_boxes = fake.InputBoxes().size();
    const std::size_t save_dialogs = fake.SaveDialogs().size();
    int opened = 0;
    bool recording_inside = c.recording;
    fake.onModalDialog = [&] {
      if (++opened > 1) return;  // a window F2 opened: counted, not pressed in
      fake.PressHotKey(kF2);
      fake.PressHotKey(kF2);
      recording_inside = IsRecording();
      fake.PressHotKey(kF3);
    };
    const int paused = Recorder().paused.Get();
    c.open();
    fake.onModalDialog = nullptr;
    EXPECT_EQ(opened, 1) << "F2 opened another window";
    EXPECT_EQ(fake.Messages().size() + fake.InputBoxes().size(), messages + input_boxes + 1);
    EXPECT_EQ(recording_inside, c.recording);
    EXPECT_EQ(IsRecording(), c.recording);
    EXPECT_EQ(fake.SaveDialogs().size(), save_dialogs);
    EXPECT_EQ(Recorder().paused.Get(), paused == 1 ? 0 : 1);
    Recorder().paused.Set(0);
    if (c.recording) {
      fake.QueueSaveAnswer(std::nullopt);
      fake.PressHotKey(kF2);  // once the window is closed, F2 stops again
      EXPECT_FALSE(IsRecording());
      EXPECT_EQ(fake.SaveDialogs().size(), save_dialogs + 1);
    }
  }
}

// The colour dialog runs a modal loop of its own, and the hot keys stay
// alive in it: F2 there starts and stops nothing, so no save dialog opens
// over it. The colour chosen in it still becomes the border colour.
TEST_F(HotkeyTest, F2DoesNothingUnderTheColourDialog) {
  struct Case {
    bool recording;  // a recording runs when the dialog opens
    platform::Colour chosen;
  };
  const Case cases[] = {{false, 0xFF0000u}, {true, 0x00FF00u}};
  UseSmallScreen();
  StartProgram();
  auto& picker = Control<FakeColourPicker>("颜色选择器_边框颜色");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recording ? "while recording" : "no recording");
    if (c.recording) fake.PressHotKey(kF2);
    ASSERT_EQ(IsRecording(), c.recording);
    const std::size_t save_dialogs = fake.SaveDialogs().size();
    int opened = 0;
    bool changed_inside = false;
    fake.onModalDialog = [&] {
      if (++opened > 1) return;  // a window F2 opened: counted, not pressed in
      for (int i = 0; i < 2; ++i) {
        fake.PressHotKey(kF2);
        changed_inside = changed_inside || IsRecording() != c.recording;
      }
    };
    fake.QueueColour(c.chosen);
    picker.Click();
    fake.onModalDialog = nullptr;
    EXPECT_EQ(opened, 1) << "F2 opened another window over the colour dialog";
    EXPECT_FALSE(changed_inside);
    EXPECT_EQ(IsRecording(), c.recording);
    EXPECT_EQ(fake.SaveDialogs().size(), save_dialogs);
    EXPECT_EQ(picker.GetColour(), c.chosen);
    EXPECT_EQ(Recorder().borderColour, c.chosen);
    if (c.recording) {
      fake.QueueSaveAnswer(std::nullopt);
      fake.PressHotKey(kF2);  // once the dialog is answered, F2 stops again
      EXPECT_FALSE(IsRecording());
      EXPECT_EQ(fake.SaveDialogs().size(), save_dialogs + 1);
    }
  }
}

// The overlay is loaded in dialog mode and keeps the crosshair's command
// waiting: F2 there records nothing of it.
TEST_F(HotkeyTest, F2DoesNothingWhileTheRegionOverlayIsOpen) {
  UseSmallScreen();
  StartProgram();
  Radio("单选框_区域").Click();
  bool recording_inside = false;
  fake.onDialog = [&](platform::fake::FakeWindow& overlay) {
    fake.PressHotKey(kF2);
    recording_inside = IsRecording();
    overlay.PressKey(13);
  };
  Control<FakePictureBox>("图片框_准心").PressLeft();
  fake.onDialog = nullptr;
  EXPECT_FALSE(recording_inside);
  EXPECT_TRUE(fake.Messages().empty()) << "no refused start either";
  EXPECT_EQ(Status(), "[F2]进行录制！");
}

}  // namespace
}  // namespace framelark::testing
