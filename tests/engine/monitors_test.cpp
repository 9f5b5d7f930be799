// Recording on a desktop of two monitors: a window on either side of the
// primary monitor, or across two, is recorded as the screen shows it; what
// lies on no monitor is black; full-screen and follow mode keep to the
// primary monitor.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/engine/recording_fixture.h"

namespace framelark::testing {
namespace {

using platform::Point;
using platform::Rect;

constexpr std::uint32_t kPrimaryPixel = 0x203040;
constexpr std::uint32_t kOtherPixel = 0x405060;
constexpr platform::NativeHandle kWindow = 0x5001;
const Rect kPrimary{0, 0, 1280, 800};

class MonitorsTest : public RecordingTest {
 protected:
  void Desktop(const Rect& other) {
    fake.SetMonitors({kPrimary, other}, 0x777777);
    fake.PaintScreen(kPrimary, kPrimaryPixel);
    fake.PaintScreen(other, kOtherPixel);
  }
  // A recording in window mode of a window at `rect`, one tick long.
  void RecordWindowAt(const Rect& rect) {
    fake.ForeignWindows().push_back({kWindow, rect});
    Choose(Mode::Window, rect, kWindow);
    Start();
    Tick();
  }
};

TEST_F(MonitorsTest, AWindowOnEitherSideOfThePrimaryMonitorIsRecorded) {
  const struct Case {
    const char* what;
    Rect other, window;
  } cases[] = {
      {"right of the primary monitor", {1280, 0, 2560, 800}, {1500, 200, 1700, 300}},
      {"left of it, at negative coordinates", {-1280, 0, 0, 800}, {-700, 200, -500, 300}},
      {"above it, at negative coordinates", {0, -800, 1280, 0}, {300, -500, 500, -400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Desktop(c.other);
    const std::size_t before = Frames().size();
    RecordWindowAt(c.window);
    // The mouse over the window: the arrow lands where it points.
    fake.SetCursorPos(Point{c.window.left + 50, c.window.top + 40});
    Tick();
    const std::vector<SunkFrame> all = Frames();
    const std::vector<SunkFrame> frames(all.begin() + static_cast<std::ptrdiff_t>(before),
                                        all.end());
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].picture.pixels, PixelImage(200, 100, kOtherPixel).pixels);
    EXPECT_EQ(frames[1].picture.At(50, 40), kArrowPixel);
    EXPECT_EQ(frames[1].picture.At(60, 60), kOtherPixel);
    Stop();
    fake.ForeignWindows().clear();
    fake.SetCursorPos(Point{5, 5});
  }
}

TEST_F(MonitorsTest, AWindowAcrossTwoMonitorsIsRecordedWhole) {
  Desktop(Rect{-1280, 0, 0, 800});
  RecordWindowAt(Rect{-120, 300, 80, 400});
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 1u);
  const PixelImage& frame = frames[0].picture;
  ASSERT_EQ(frame.width, 200);
  EXPECT_EQ(frame.At(0, 0), kOtherPixel);
  EXPECT_EQ(frame.At(119, 99), kOtherPixel);
  EXPECT_EQ(frame.At(120, 0), kPrimaryPixel);
  EXPECT_EQ(frame.At(199, 99), kPrimaryPixel);
}

// Beside a smaller monitor the desktop has no picture: the frame shows
// black there, not the grey of a part no grab reached.
TEST_F(MonitorsTest, WhatLiesOnNoMonitorIsBlack) {
  Desktop(Rect{1280, 0, 2304, 600});
  RecordWindowAt(Rect{1200, 550, 1400, 650});
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 1u);
  const PixelImage& frame = frames[0].picture;
  EXPECT_EQ(frame.At(79, 99), kPrimaryPixel);
  EXPECT_EQ(frame.At(80, 0), kOtherPixel);
  EXPECT_EQ(frame.At(80, 50), platform::kOffMonitorPixel);
  EXPECT_EQ(frame.At(199, 99), platform::kOffMonitorPixel);
}

// A window maximised on the left monitor reaches past the desktop's left
// and top edges by its frame: the rest is drawn in place, and the arrow
// lands where the mouse is.
TEST_F(MonitorsTest, ARectangleCutAtTheDesktopsLeftEdgeKeepsEverythingInPlace) {
  Desktop(Rect{-1280, 0, 0, 800});
  fake.PaintScreen(Rect{-1280, 0, -1279, 1}, 0x0A0B0C);
  fake.SetCursorPos(Point{-1200, 100});
  RecordWindowAt(Rect{-1288, -8, 8, 808});
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 1u);
  const PixelImage& frame = frames[0].picture;
  EXPECT_EQ(frame.At(8, 8), 0x0A0B0Cu);
  EXPECT_EQ(frame.At(9, 8), kOtherPixel);
  EXPECT_EQ(frame.At(7, 100), kCanvasGrey);  // the cut part: nothing there
  EXPECT_EQ(frame.At(100, 7), kCanvasGrey);
  EXPECT_EQ(frame.At(88, 108), kArrowPixel);
  EXPECT_EQ(frame.At(1295, 500), kPrimaryPixel);
}

TEST_F(MonitorsTest, FullScreenRecordsThePrimaryMonitor) {
  Desktop(Rect{-1280, 0, 0, 800});
  Choose(Mode::FullScreen);
  Start();
  Tick();
  EXPECT_EQ(Recorder().captureRect.Get(), kPrimary);
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].picture.width, 1280);
  EXPECT_EQ(frames[0].picture.At(0, 400), kPrimaryPixel);
}

TEST_F(MonitorsTest, FollowModeStaysOnThePrimaryMonitor) {
  Desktop(Rect{1280, 0, 2560, 800});
  Choose(Mode::Follow, Rect{0, 0, 200, 100});
  Start();
  fake.SetCursorPos(Point{1800, 300});
  Tick();
  EXPECT_EQ(Recorder().captureRect.Get(), (Rect{1080, 250, 1280, 350}));
  fake.SetCursorPos(Point{-300, -300});
  Tick();
  EXPECT_EQ(Recorder().captureRect.Get(), (Rect{0, 0, 200, 100}));
  for (const SunkFrame& frame : Frames()) {
    EXPECT_EQ(frame.picture.At(100, 50), kPrimaryPixel);
  }
}

}  // namespace
}  // namespace framelark::testing
