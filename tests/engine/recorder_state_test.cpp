#include "engine/recorder_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace framelark {
namespace {

class RecorderStateTest : public ::testing::Test {
 protected:
  void SetUp() override { InitRecorderState(); }
  void TearDown() override { FreeRecorderState(); }
};

TEST_F(RecorderStateTest, StartsWithEveryValueZeroButTheTwoDefaults) {
  RecorderState& r = Recorder();
  EXPECT_EQ(r.pickedWindow.load(), 0);
  EXPECT_EQ(r.mouseHook, 0);
  EXPECT_EQ(r.startHotkeyId, 0);
  EXPECT_EQ(r.pauseHotkeyId, 0);
  EXPECT_EQ(r.paused.Get(), 0);
  EXPECT_EQ(r.frameDelay, 0);
  EXPECT_EQ(r.tickInterval, 0);
  EXPECT_EQ(r.frameCount, 0);
  EXPECT_EQ(r.pendingDelay, 0);
  EXPECT_TRUE(r.lastFrame.pixels.empty());
  EXPECT_EQ(r.clickCode.load(), 0);
  EXPECT_FALSE(r.leftButtonDown);
  EXPECT_FALSE(r.rightButtonDown);
  EXPECT_EQ(r.borderColour, 0u);
  EXPECT_EQ(r.watermarkText.Get(), "");
  EXPECT_EQ(r.watermarkCycle, 0);
  EXPECT_FALSE(r.selectionDragging);
  EXPECT_EQ(r.captureRect.Get(), (platform::Rect{0, 0, 0, 0}));
  EXPECT_EQ(r.lastCursorPos, (platform::Point{0, 0}));
  EXPECT_EQ(r.watermarkPos, (platform::Point{0, 0}));
  EXPECT_EQ(r.selectionRect.x1 | r.selectionRect.y1 | r.selectionRect.x2 | r.selectionRect.y2, 0);
  EXPECT_FALSE(r.writer.HasPicture());
  EXPECT_EQ(r.animation.flag, 1);
  EXPECT_EQ(r.animation.Width(), 0);
  EXPECT_EQ(r.animation.comment, nullptr);
  EXPECT_EQ(r.frame.delay, 60);
  EXPECT_EQ(r.frame.text, nullptr);
}

TEST_F(RecorderStateTest, InitAgainStartsFresh) {
  Recorder().frameCount = 7;
  Recorder().captureRect.Set(platform::Rect{1, 2, 3, 4});
  FreeRecorderState();
  InitRecorderState();
  EXPECT_EQ(Recorder().frameCount, 0);
  EXPECT_EQ(Recorder().captureRect.Get(), (platform::Rect{0, 0, 0, 0}));
}

TEST(RecordLayoutTest, SizesAreStoredInSixteenBitsWithTheHighBytesZero) {
  struct Case {
    int stored;
    int reads_back;
    std::uint32_t raw;
  };
  const Case cases[] = {
      {0, 0, 0},
      {1920, 1920, 1920},
      {32767, 32767, 0x7FFF},
      {32768, -32768, 0x8000},  // wraps: the writer then refuses the picture
      {65535, -1, 0xFFFF},
      {65536, 0, 0},
      {-20, -20, 0xFFEC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    AnimationInfo info;
    info.SetWidth(c.stored);
    info.SetHeight(c.stored);
    EXPECT_EQ(info.Width(), c.reads_back);
    EXPECT_EQ(info.Height(), c.reads_back);
    std::uint32_t raw;
    std::memcpy(&raw, &info, 4);
    EXPECT_EQ(raw, c.raw);
  }
}

TEST(RecordLayoutTest, FrameDelayKeepsTheLowSixteenBits) {
  const struct {
    int pending;
    int delay;
  } cases[] = {{30, 30}, {65535, 65535}, {65536, 0}, {65536 + 40, 40}};
  for (const auto& c : cases) {
    FrameInfo frame;
    frame.SetDelay(c.pending);
    EXPECT_EQ(frame.Delay(), c.delay) << c.pending;
    std::uint32_t raw;
    std::memcpy(&raw, &frame, 4);
    EXPECT_EQ(raw >> 16, 0u);
  }
}

TEST(RecordLayoutTest, CommentNamesTheToolAndAnEightDigitContact) {
  const std::string comment = GifComment;
  const std::string prefix = "[Quellor] Framelark QQ:";
  ASSERT_EQ(comment.rfind(prefix, 0), 0u);
  const std::string number = comment.substr(prefix.size());
  EXPECT_EQ(number.size(), 8u);
  EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos);
}

TEST(PauseFlagTest, WaiterWakesWhenTheFlagLeavesOne) {
  PauseFlag paused;
  paused.Set(1);
  std::atomic<bool> stop{false};
  std::thread waiter([&] { EXPECT_EQ(paused.WaitWhilePaused([&] { return stop.load(); }), 0); });
  paused.Set(0);
  waiter.join();
}

TEST(PauseFlagTest, WaiterWakesWhenToldToStop) {
  PauseFlag paused;
  paused.Set(1);
  std::atomic<bool> stop{false};
  std::thread waiter([&] { EXPECT_EQ(paused.WaitWhilePaused([&] { return stop.load(); }), 1); });
  stop = true;
  paused.Wake();
  waiter.join();
}

}  // namespace
}  // namespace framelark
