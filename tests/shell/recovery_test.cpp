// Recordings an earlier run left unsaved: offered once the main window
// shows, saved through the save dialog, removed on No, kept when the dialog
// is cancelled or the save fails; files of copies that run now are left
// alone. The recording file of the normal paths: kept for the save button,
// gone with the next recording.
#include "gif/recovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/recording.h"
#include "gif/frame_store.h"
#include "shell/recovery.h"
#include "shell/status_texts.h"
#include "tests/shell/shell_fixture.h"

namespace framelark::testing {
namespace {

class LeftRecordingTest : public ShellTest {
 protected:
  // The recording file of a program that ended after recording `frames`
  // frames and before it saved or dropped them.
  // With `saved_after`, the recording was saved after that many frames.
  std::string LeaveRecordingFile(int frames, int saved_after = -1) {
    const std::vector<std::string> before = FindRecordingFiles();
    GifMaker maker;
    AnimationInfo info;
    info.SetWidth(kWidth);
    info.SetHeight(kHeight);
    GifBegin(maker, info);
    for (int i = 0; i < frames; ++i) {
      FrameInfo frame;
      frame.SetDelay(30 + i);
      GifAddFrame(maker, frame, 0, WriteBitmapFile(PixelImage(kWidth, kHeight, FrameColour(i))));
      if (i + 1 == saved_after) {
        EXPECT_TRUE(GifSave(maker, PathIn("saved-before.gif")));
      }
    }
    std::vector<std::string> files = FindRecordingFiles();
    for (const std::string& f : before) files.erase(std::find(files.begin(), files.end(), f));
    if (files.size() != 1) {
      ADD_FAILURE() << "no recording file";
      return "";
    }
    // What the system leaves of a file whose process ended: its bytes under
    // its name, locked by nobody.
    const std::string left =
        recordings_ + "/recording-left" + std::to_string(++left_files_) + ".gif";
    std::filesystem::copy_file(files[0], left);
    return left;
  }
  // Start-up as the user sees it: the window shows, the loop runs, the
  // window is closed.
  void RunAndClose() {
    fake.onMessageLoop = [this] { Button("图形按钮_关闭").Click(); };
    EXPECT_EQ(RunProgram(), 0);
  }
  int Questions() const {
    int n = 0;
    for (const auto& m : fake.Messages()) {
      EXPECT_TRUE(m.yesNo);
      EXPECT_EQ(m.text, "发现上次未保存的录制,是否现在保存？");
      EXPECT_EQ(m.caption, "信息：");
      ++n;
    }
    return n;
  }
  static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

  int left_files_ = 0;
};

TEST_F(LeftRecordingTest, YesSavesTheRecordingThroughTheSaveDialogAndRemovesIt) {
  const std::string left = LeaveRecordingFile(3);
  fake.QueueYesNo(true);
  fake.QueueSaveAnswer(PathIn("recovered.gif"));
  std::vector<std::string> calls;
  std::string status;
  fake.onMessageLoop = [&] {
    calls = fake.Calls();
    status = Status();
    Button("图形按钮_关闭").Click();
  };
  EXPECT_EQ(RunProgram(), 0);

  // Asked once the window shows and the loop runs.
  const auto at = [&](const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) - calls.begin();
  };
  EXPECT_LT(at("ShowStartWindow"), at("AskYesNo 发现上次未保存的录制,是否现在保存？"));
  EXPECT_LT(at("RunMessageLoop"), at("AskYesNo 发现上次未保存的录制,是否现在保存？"));
  EXPECT_LT(at("AskYesNo 发现上次未保存的录制,是否现在保存？"), at("SaveFileDialog 保存录象图片"));
  EXPECT_EQ(Questions(), 1);
  ASSERT_EQ(fake.SaveDialogs().size(), 1u);
  EXPECT_EQ(fake.SaveDialogs()[0].options.filterPattern, "*.gif");
  EXPECT_EQ(status, kStatusSaved);

  const DecodedGif gif = ReadGif(PathIn("recovered.gif"));
  ASSERT_EQ(gif.frames.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(gif.frames[i].image.At(1, 1) & 0xFFFFFFu, FrameColour(i));
    EXPECT_EQ(gif.frames[i].delay, 30 + i);
  }
  EXPECT_FALSE(Exists(left));
}

TEST_F(LeftRecordingTest, NoRemovesTheRecording) {
  const std::string left = LeaveRecordingFile(2);
  fake.QueueYesNo(false);
  RunAndClose();
  EXPECT_EQ(Questions(), 1);
  EXPECT_TRUE(fake.SaveDialogs().empty());
  EXPECT_FALSE(Exists(left));
}

TEST_F(LeftRecordingTest, CancelledDialogOrFailedSaveKeepsItForTheNextStart) {
  const struct {
    const char* name;
    std::optional<std::string> answer;
    const char* status;
  } cases[] = {
      {"cancelled", std::nullopt, kStatusNotSaved},
      {"no such folder", PathIn("missing/x.gif"), kStatusSaveFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string left = LeaveRecordingFile(2);
    fake.QueueYesNo(true);
    fake.QueueSaveAnswer(c.answer);
    std::string status;
    fake.onMessageLoop = [&] {
      status = Status();
      Button("图形按钮_关闭").Click();
    };
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(status, c.status);
    EXPECT_TRUE(Exists(left));
    // The next start.
    std::ifstream in(left, std::ios::binary);
    const std::string kept{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    TearDown();
    SetUp();
    std::filesystem::create_directories(recordings_);
    std::ofstream(recordings_ + "/recording-again.gif", std::ios::binary) << kept;
    const int asked = Questions();
    fake.QueueYesNo(true);
    fake.QueueSaveAnswer(PathIn("later.gif"));
    RunAndClose();
    EXPECT_EQ(Questions() - asked, 1) << "asked again";
    EXPECT_EQ(ReadGif(PathIn("later.gif")).frames.size(), 2u);
    EXPECT_TRUE(FindRecordingFiles().empty());
    TearDown();
    SetUp();
  }
}

// Under the question and under its save dialog a close request is refused,
// and F2 starts nothing (it would record them over the recording the user
// is asked about); the recording is then saved whole.
TEST_F(LeftRecordingTest, CloseRequestAndF2UnderTheQuestionOrTheDialogDoNothing) {
  LeaveRecordingFile(2);
  std::vector<bool> allowed;
  std::vector<bool> recording;
  fake.onModalDialog = [&] {
    allowed.push_back(Form().onCloseRequested());
    fake.PressHotKey(113);  // F2
    recording.push_back(IsRecording());
  };
  fake.QueueYesNo(true);
  fake.QueueSaveAnswer(PathIn("recovered.gif"));
  std::string status;
  fake.onMessageLoop = [&] {
    fake.onModalDialog = nullptr;
    status = Status();
    Button("图形按钮_关闭").Click();
  };
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(allowed, (std::vector<bool>{false, false}));
  EXPECT_EQ(recording, (std::vector<bool>{false, false}));
  EXPECT_EQ(status, kStatusSaved);
  EXPECT_EQ(ReadGif(PathIn("recovered.gif")).frames.size(), 2u);
}

// A recording whose frames were all saved goes without a question, also
// when its program was ended by force after the save; one that gained
// frames after its save is offered with all of them.
TEST_F(LeftRecordingTest, ASavedRecordingGoesWithoutAQuestionAndOneWithLaterFramesIsOffered) {
  const struct {
    const char* name;
    int frames;
    int saved_after;
    int questions;
  } cases[] = {
      {"saved", 2, 2, 0},
      {"saved, then a frame", 3, 2, 1},
      {"never saved", 2, -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string left = LeaveRecordingFile(c.frames, c.saved_after);
    const int asked = Questions();
    if (c.questions > 0) {
      fake.QueueYesNo(true);
      fake.QueueSaveAnswer(PathIn("offered.gif"));
    }
    RunAndClose();
    EXPECT_EQ(Questions() - asked, c.questions);
    EXPECT_FALSE(Exists(left));
    if (c.questions > 0) {
      EXPECT_EQ(ReadGif(PathIn("offered.gif")).frames.size(), static_cast<std::size_t>(c.frames));
    }
    TearDown();
    SetUp();
  }
}

// The program's own writer when Windows ends the session: a recording saved
// before is removed at the next start, an unsaved one is offered.
TEST_F(LeftRecordingTest, ARecordingLeftForTheNextStartIsOfferedUnlessItWasSaved) {
  for (const bool saved : {true, false}) {
    SCOPED_TRACE(saved ? "saved" : "not saved");
    GifMaker maker;
    AnimationInfo info;
    info.SetWidth(kWidth);
    info.SetHeight(kHeight);
    GifBegin(maker, info);
    GifAddFrame(maker, FrameInfo(), 0, WriteBitmapFile(PixelImage(kWidth, kHeight, 0x123456)));
    if (saved) {
      ASSERT_TRUE(GifSave(maker, PathIn("before.gif")));
    }
    GifLeaveForNextStart(maker);
    ASSERT_EQ(FindRecordingFiles().size(), 1u);
    if (!saved) fake.QueueYesNo(false);
    RunAndClose();
    EXPECT_EQ(Questions(), saved ? 0 : 1);
    EXPECT_TRUE(FindRecordingFiles().empty());
    TearDown();
    SetUp();
  }
}

// Damaged files and names at the start: the files are read on a thread of
// their own while the window answers, each is dealt with alone, and the
// sound frames of a damaged recording are offered.
TEST_F(LeftRecordingTest, DamagedFilesAreReadBesideTheWindowAndTheirSoundFramesOffered) {
  fake.SetThreadMode(platform::fake::ThreadMode::Real);
  const std::string damaged = LeaveRecordingFile(2);
  {
    // A last frame whose head claims the whole picture and whose codes do
    // not fill it.
    std::ofstream out(damaged, std::ios::binary | std::ios::app);
    const char frame[] = {0x2C, 0, 0, 0, 0, kWidth, 0, kHeight, 0, 0, 2, 3, 0x04, 0x01, 0x05, 0};
    out.write(frame, sizeof frame);
  }
  std::ofstream(recordings_ + "/recording-not-a-picture.gif", std::ios::binary) << "hello";
  std::ofstream(recordings_ + "/recording-\xff\xfe.gif", std::ios::binary) << "GIF89a";
  fake.QueueYesNo(true);
  fake.QueueSaveAnswer(PathIn("recovered.gif"));
  fake.onMessageLoop = [this] {
    // The loop runs while the files are read; what they found comes to it.
    for (int i = 0; i < 100 && fake.Messages().empty(); ++i) fake.WaitAndRunPending(100);
    Button("图形按钮_关闭").Click();
  };
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_GE(fake.ThreadsStarted(), 1);
  EXPECT_EQ(Questions(), 1);
  const DecodedGif gif = ReadGif(PathIn("recovered.gif"));
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_EQ(gif.frames[1].image.At(1, 1) & 0xFFFFFFu, FrameColour(1));
  EXPECT_TRUE(FindRecordingFiles().empty());
}

TEST_F(LeftRecordingTest, FileWithoutAWholeFrameGoesWithoutAQuestion) {
  const std::string left = LeaveRecordingFile(1);
  std::filesystem::resize_file(left, std::filesystem::file_size(left) - 3);
  RunAndClose();
  EXPECT_EQ(Questions(), 0);
  EXPECT_FALSE(Exists(left));
}

TEST_F(LeftRecordingTest, EachLeftRecordingIsOfferedAndARunningCopysIsNot) {
  const std::string first = LeaveRecordingFile(1);
  const std::string second = LeaveRecordingFile(2);
  // A copy of the program that records now holds its file (this process
  // holds it the same way).
  GifMaker running;
  AnimationInfo info;
  info.SetWidth(kWidth);
  info.SetHeight(kHeight);
  GifBegin(running, info);
  GifAddFrame(running, FrameInfo(), 0, WriteBitmapFile(PixelImage(kWidth, kHeight, 0x123456)));
  ASSERT_EQ(FindRecordingFiles().size(), 3u);
  std::string running_file;
  for (const std::string& f : FindRecordingFiles()) {
    if (f != first && f != second) running_file = f;
  }

  fake.QueueYesNo(true);
  fake.QueueSaveAnswer(PathIn("one.gif"));
  fake.QueueYesNo(false);
  RunAndClose();
  EXPECT_EQ(Questions(), 2);
  EXPECT_EQ(ReadGif(PathIn("one.gif")).frames.size(), 1u) << "the older one first";
  EXPECT_EQ(FindRecordingFiles(), std::vector<std::string>{running_file});
  GifRelease(running);
  EXPECT_TRUE(FindRecordingFiles().empty());
}

// The normal paths: the file is there while the recording is, the save
// leaves it for the save button, the next recording replaces it.
TEST_F(LeftRecordingTest, RecordingFileLastsAsLongAsTheRecording) {
  UseSmallScreen();
  StartProgram();
  Button("图形按钮_开始").Click();
  ChangedTick();
  ChangedTick();
  const std::vector<std::string> during = FindRecordingFiles();
  ASSERT_EQ(during.size(), 1u);
  fake.QueueSaveAnswer(PathIn("saved.gif"));
  Button("图形按钮_停止").Click();
  ASSERT_EQ(Status(), kStatusSaved);
  EXPECT_EQ(FindRecordingFiles(), during);
  fake.QueueSaveAnswer(PathIn("again.gif"));
  Button("图形按钮_保存").Click();
  EXPECT_EQ(ReadGif(PathIn("again.gif")).frames.size(), ReadGif(PathIn("saved.gif")).frames.size());

  Button("图形按钮_开始").Click();
  EXPECT_TRUE(FindRecordingFiles().empty()) << "the next recording drops it";
  ChangedTick();
  EXPECT_EQ(FindRecordingFiles().size(), 1u);
  EXPECT_NE(FindRecordingFiles(), during);
}

}  // namespace
}  // namespace framelark::testing
