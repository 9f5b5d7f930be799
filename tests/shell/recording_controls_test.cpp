// The main window around a recording: the controls it locks and unlocks,
// the crosshair's pictures, the stop that hands over to the save dialog and
// the full disk that does not.
#include <optional>
#include <string>
#include <vector>

#include "engine/capture_tick.h"
#include "engine/recording.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/store_fails.h"

namespace framelark::testing {
namespace {

constexpr const char* kRecordingControls[] = {
    "图形按钮_开始", "图形按钮_保存", "单选框_全屏",     "单选框_区域",
    "单选框_窗口",   "选择框_水印",   "单选框_跟踪录制",
};

class RecordingControlsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    fake.SetScreenSize(800, 600, 0x101010);
    StartProgram();
  }
  const platform::Bytes& Crosshair() { return Control<FakePictureBox>("图片框_准心").Picture(); }
  void Tick() { fake.AdvanceClock(Recorder().tickInterval); }
};

TEST_F(RecordingControlsTest, StartLocksAndStopUnlocksTheControlsInOrderThenAsksWhereToSave) {
  fake.ClearEnabledChanges();
  Button("图形按钮_开始").Click();
  std::vector<std::string> locked;
  for (const char* name : kRecordingControls) locked.push_back(std::string(name) + " 0");
  locked.push_back("图形按钮_停止 1");
  EXPECT_EQ(fake.EnabledChanges(), locked);
  EXPECT_EQ(Crosshair(), fake.EmbeddedPicture("crosshair_recording.gif"));
  EXPECT_EQ(CaptureTimer().Period(), 500);
  Tick();
  ASSERT_EQ(Recorder().writer.FrameCount(), 1);

  // What the user sees when the save dialog opens.
  std::optional<std::string> status_when_saving;
  fake.onModalDialog = [&] {
    if (!status_when_saving) status_when_saving = Status();
  };
  fake.ClearEnabledChanges();
  Button("图形按钮_停止").Click();
  std::vector<std::string> unlocked;
  for (const char* name : kRecordingControls) unlocked.push_back(std::string(name) + " 1");
  unlocked.push_back("图形按钮_停止 0");
  EXPECT_EQ(fake.EnabledChanges(), unlocked);
  EXPECT_EQ(status_when_saving.value_or(""), "录制完毕,请注意保存文件！");
  EXPECT_EQ(fake.SaveDialogs().size(), 1u);            // the stop hands over to saving
  EXPECT_EQ(Status(), "录制文件未保存,请注意保存！");  // cancelled
  EXPECT_EQ(Crosshair(), fake.EmbeddedPicture("crosshair_idle.gif"));
  EXPECT_EQ(CaptureTimer().Period(), 0);
  EXPECT_EQ(Recorder().writer.FrameCount(), 1);  // kept for the save button
}

TEST_F(RecordingControlsTest, FullDiskUnlocksWithoutASaveDialogAndTheSaveButtonSavesWhatWasStored) {
  Button("图形按钮_开始").Click();
  Tick();
  {
    const StoreFails full_disk;
    fake.Screen().At(0, 0) = 0xABCDEF;
    Tick();
  }
  EXPECT_EQ(Status(), "磁盘已满,录制已停止,请注意保存！");
  EXPECT_TRUE(fake.SaveDialogs().empty());
  EXPECT_TRUE(Button("图形按钮_开始").Enabled());
  EXPECT_TRUE(Button("图形按钮_保存").Enabled());
  EXPECT_FALSE(Button("图形按钮_停止").Enabled());
  EXPECT_EQ(Crosshair(), fake.EmbeddedPicture("crosshair_idle.gif"));

  const std::string path = PathIn("full_disk.gif");
  fake.QueueSaveAnswer(path);
  Button("图形按钮_保存").Click();
  EXPECT_EQ(Status(), "文件已保存！");
  EXPECT_EQ(ReadGif(path).frames.size(), 1u);
}

}  // namespace
}  // namespace framelark::testing

namespace framelark::testing {
namespace {

// The full-disk stop opened no save dialog. A start right after it (the start
// button, or F2 meant as "stop") opens that dialog instead of dropping the
// recording; once the user has seen it, the next start starts over.
TEST_F(RecordingControlsTest, AStartAfterTheFullDiskStopOffersItsSaveBeforeStartingOver) {
  struct Case {
    const char* start;
    bool saved;
  };
  const Case cases[] = {
      {"start button", false}, {"start button", true}, {"F2", false}, {"F2", true}};
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start << (c.saved ? ", saved" : ", cancelled"));
    const auto start = [&] {
      if (std::string(c.start) == "F2") {
        fake.PressHotKey(113);
      } else {
        Button("图形按钮_开始").Click();
      }
    };
    start();
    Tick();
    fake.Screen().At(0, 0) = 0x111111 * (run + 1);
    Tick();
    {
      const StoreFails full_disk;
      fake.Screen().At(0, 0) = 0xABCDEF + run;
      Tick();
    }
    ASSERT_FALSE(IsRecording());
    ASSERT_EQ(Recorder().writer.FrameCount(), 2);
    const std::size_t dialogs = fake.SaveDialogs().size();

    const std::string path = PathIn("after_full_disk" + std::to_string(++run) + ".gif");
    fake.QueueSaveAnswer(c.saved ? std::optional<std::string>(path) : std::nullopt);
    start();
    EXPECT_FALSE(IsRecording()) << "the start dropped the stopped recording";
    ASSERT_EQ(fake.SaveDialogs().size(), dialogs + 1);
    EXPECT_EQ(Recorder().writer.FrameCount(), 2);
    if (c.saved) {
      EXPECT_EQ(Status(), "文件已保存！");
      EXPECT_EQ(ReadGif(path).frames.size(), 2u);
      EXPECT_FALSE(HasUnsavedRecording());
    } else {
      EXPECT_EQ(Status(), "录制文件未保存,请注意保存！");
      EXPECT_TRUE(HasUnsavedRecording());  // the close still asks
    }

    // The dialog was seen: this start starts over, as after the stop button.
    start();
    EXPECT_TRUE(IsRecording());
    EXPECT_EQ(fake.SaveDialogs().size(), dialogs + 1);
    fake.QueueSaveAnswer(std::nullopt);
    Button("图形按钮_停止").Click();
  }
}

}  // namespace
}  // namespace framelark::testing
