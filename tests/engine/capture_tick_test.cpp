// The capture tick: when frames are added and with which delays, what each
// frame shows (grab, watermark, click rings, arrow), and the rectangles of
// window and follow mode.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <tuple>

#include "engine/mouse_hook.h"
#include "gif/cursor_file.h"
#include "gif/gif_decoder.h"
#include "tests/engine/recording_fixture.h"
#include "tests/pictures/picture_files.h"
#include "tests/support/gate.h"
#include "tests/support/store_fails.h"

namespace framelark::testing {
namespace {

using platform::Point;
using platform::Rect;

constexpr std::uintptr_t kLeftDown = 0x0201, kLeftUp = 0x0202, kLeftDouble = 0x0203;
constexpr std::uintptr_t kRightDown = 0x0204, kRightUp = 0x0205, kRightDouble = 0x0206;

class CaptureTickTest : public RecordingTest {
 protected:
  // A small region (30 / 300) with the mouse outside it.
  void StartSmallRegion() {
    Choose(Mode::Region, Rect{200, 200, 300, 300});
    Start();
  }
  void MoveMouseBy(int dx, int dy) {
    const Point p = fake.CursorPos();
    fake.SetCursorPos(Point{p.x + dx, p.y + dy});
  }
};

TEST_F(CaptureTickTest, DelayCountsThePeriodsSinceThePreviousFrame) {
  StartSmallRegion();
  Tick();  // the first grab always counts as a change
  EXPECT_EQ(Status(), "[录制状态][F2]停止 [F3]暂停 [已录制1帧]");
  Tick();  // unchanged
  Tick();  // unchanged
  ChangeScreen();
  Tick();
  ChangeScreen();
  Tick();
  // A frame is shown for as long as it was on the screen: the first one
  // stayed three periods, the second one; the last shows one period until
  // the next frame or the stop tells how long it stays.
  EXPECT_EQ(Delays(), (std::vector<int>{90, 30, 30}));
  EXPECT_EQ(Recorder().pendingDelay, 30);
  EXPECT_EQ(Status(), "[录制状态][F2]停止 [F3]暂停 [已录制3帧]");
  Tick();  // unchanged
  Tick();  // unchanged
  Stop();  // the last frame stayed three periods too

  // The writer got the same: the saved picture plays with these delays.
  const std::string path =
      ::testing::TempDir() + "framelark_delays_" + std::to_string(::getpid()) + ".gif";
  ASSERT_TRUE(GifSave(Recorder().writer, path));
  std::ifstream in(path, std::ios::binary);
  const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove(path);
  DecodedGif gif;
  ASSERT_TRUE(DecodeGif(bytes, gif));
  EXPECT_EQ(gif.width, 100);
  EXPECT_EQ(gif.height, 100);
  std::vector<int> saved_delays;
  for (const DecodedFrame& frame : gif.frames) saved_delays.push_back(frame.delay);
  EXPECT_EQ(saved_delays, (std::vector<int>{90, 30, 90}));
}

TEST_F(CaptureTickTest, UnchangedTickGrabsOnceAndDrawsNothing) {
  StartSmallRegion();
  Tick();
  int canvas_calls = 0;
  FrameCanvas().onCall = [&](const std::string&) { ++canvas_calls; };
  const int grabs = fake.Grabs();
  Tick();
  FrameCanvas().onCall = nullptr;
  EXPECT_EQ(fake.Grabs(), grabs + 1);
  EXPECT_EQ(canvas_calls, 0);
  EXPECT_EQ(Recorder().writer.FrameCount(), 1);
  EXPECT_EQ(Recorder().pendingDelay, 60);
  EXPECT_EQ(CaptureTimer().Period(), 300);
}

TEST_F(CaptureTickTest, StillScreenWithMovingMouseAddsAFramePerTick) {
  Choose(Mode::Region, Rect{0, 0, 200, 200});
  Start();
  const Point places[] = {{50, 50}, {60, 50}, {70, 55}, {70, 56}};
  for (const Point& p : places) {
    fake.SetCursorPos(p);
    Tick();
  }
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 4u);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].delay, 30);
    EXPECT_EQ(frames[i].picture.At(places[i].x, places[i].y), kArrowPixel);  // the tip
    EXPECT_NE(frames[i].picture.At(places[i].x + 1, places[i].y), kArrowPixel);
    if (i > 0) {  // the arrow of the previous frame is gone
      EXPECT_NE(frames[i].picture.At(places[i - 1].x - 2, places[i - 1].y - 4), kArrowPixel);
    }
  }
}

// The program's own arrow is a cursor file: it is read once a recording and
// drawn through its mask at every frame, the screen showing around it.
TEST_F(CaptureTickTest, TheArrowIsACursorReadOnceAndDrawnThroughItsMask) {
  const Bytes file = pictures_test::ReadPicture("cursor_arrow.cur");
  const auto arrow = ReadCursorFile(file);
  ASSERT_TRUE(arrow.has_value());
  fake.SetEmbeddedPicture("cursor_arrow.cur", file);
  Choose(Mode::Region, Rect{0, 0, 200, 200});
  Start();
  fake.SetEmbeddedPicture("cursor_arrow.cur", {});  // read at the start only
  std::vector<std::string> calls;
  FrameCanvas().onCall = [&](const std::string& call) { calls.push_back(call); };
  const Point places[] = {{50, 50}, {61, 47}};
  for (const Point& p : places) {
    fake.SetCursorPos(p);
    Tick();
  }
  FrameCanvas().onCall = nullptr;
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "DrawMaskedImage"), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "DrawPicture"), 0);
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 2u);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    SCOPED_TRACE(f);
    const int left = places[f].x - 2, top = places[f].y - 4;
    int shown = 0, covered = 0;
    for (int y = 0; y < arrow->image.height; ++y) {
      for (int x = 0; x < arrow->image.width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * arrow->image.width + x;
        const std::uint32_t expected = arrow->opaque[i] ? arrow->image.At(x, y) : 0x101010u;
        EXPECT_EQ(frames[f].picture.At(left + x, top + y), expected) << x << ", " << y;
        (arrow->opaque[i] ? covered : shown) += 1;
      }
    }
    EXPECT_GT(covered, 0);
    EXPECT_GT(shown, 0);
  }
}

TEST_F(CaptureTickTest, EmptyGrabAddsNothingAndKeepsTheTimerRunning) {
  Choose(Mode::Region, Rect{900, 100, 1000, 200});  // right of the 800-pixel screen
  Start();
  for (int i = 0; i < 3; ++i) {
    MoveMouseBy(1, 0);
    Tick();
    EXPECT_EQ(CaptureTimer().Period(), 300);
  }
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(Recorder().pendingDelay, 30);
  EXPECT_EQ(Recorder().frameCount, 0);
}

// A minimised window is moved far off the screen, and its grabs fail. The
// screen went on showing the last frame meanwhile, so those periods are its
// time; before the first frame there is nothing to give them to.
TEST_F(CaptureTickTest, FailedGrabsKeepTheirTimeForTheFrameOnShow) {
  const Rect on_screen{100, 100, 300, 250};
  const Rect minimised{-32000, -32000, -31840, -31972};
  const struct Case {
    const char* what;
    const char* ticks;  // one letter a tick: c changed, u unchanged, m minimised
    std::vector<int> delays;
  } cases[] = {
      {"minimised between two frames", "cmmmc", {120, 30}},
      {"minimised after the last frame", "cumm", {120}},
      {"minimised at the start", "mmcu", {60}},
      {"never on the screen", "mmm", {}},
  };
  fake.ForeignWindows().push_back({0x5001, on_screen});
  std::uint32_t pixel = 0x123400;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake.ForeignWindows()[0].rect = on_screen;
    Choose(Mode::Window, on_screen, 0x5001);
    Start();
    for (const char* t = c.ticks; *t != '\0'; ++t) {
      fake.ForeignWindows()[0].rect = *t == 'm' ? minimised : on_screen;
      if (*t == 'c') Paint(on_screen, ++pixel);
      Tick();
      EXPECT_EQ(CaptureTimer().Period(), 300);
    }
    Stop();
    EXPECT_EQ(Recorder().writer.FrameCount(), static_cast<int>(c.delays.size()));
    if (!c.delays.empty()) {
      EXPECT_EQ(Delays(), c.delays);
    }
  }
}

// While the program is busy the system holds the timer's events back and
// then delivers one, late, for all that fell due. The screen showed the
// frame on show all that time, so the periods count by the clock.
TEST_F(CaptureTickTest, LateTimerEventsKeepTheTimeOfThoseMerged) {
  const Rect region{100, 100, 300, 250};
  const struct Case {
    const char* what;
    int busy_ms;  // the GUI thread's busy spell after the first frame
    std::vector<int> delays;
  } cases[] = {
      {"three periods merged into one event", 900, {90, 30, 30}},
      {"an event a little late", 420, {30, 30, 30}},
      {"a long spell", 6000, {600, 30, 30}},
  };
  std::uint32_t pixel = 0x204060;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Choose(Mode::Region, region);
    Start();
    Paint(region, ++pixel);
    Tick();
    Paint(region, ++pixel);
    fake.AdvanceClockBusy(c.busy_ms);
    Paint(region, ++pixel);
    Tick();
    Stop();
    EXPECT_EQ(Delays(), c.delays);
  }
}

TEST_F(CaptureTickTest, FollowModeKeepsTheRectangleOnTheScreen) {
  // The screen is 800 x 600.
  const struct Case {
    const char* what;
    int width, height;
    Point cursor;
    Rect expected;
  } cases[] = {
      {"centre", 200, 100, {400, 300}, {300, 250, 500, 350}},
      {"left edge", 200, 100, {50, 300}, {0, 250, 200, 350}},
      {"right edge", 200, 100, {790, 300}, {600, 250, 800, 350}},
      {"top edge", 200, 100, {400, 10}, {300, 0, 500, 100}},
      {"bottom edge", 200, 100, {400, 595}, {300, 500, 500, 600}},
      {"top-left corner", 200, 100, {0, 0}, {0, 0, 200, 100}},
      {"bottom-right corner", 200, 100, {799, 599}, {600, 500, 800, 600}},
      {"odd size, centre", 301, 101, {400, 300}, {249, 249, 550, 350}},
      {"odd size, near the left: one column short", 301, 101, {150, 300}, {0, 249, 300, 350}},
      {"odd size, right edge", 301, 101, {700, 300}, {499, 249, 800, 350}},
      {"odd size, top-left corner", 301, 101, {0, 0}, {0, 0, 301, 101}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Choose(Mode::Follow, Rect{0, 0, c.width, c.height});
    Start();
    fake.SetCursorPos(c.cursor);
    Tick();
    EXPECT_EQ(Recorder().captureRect.Get(), c.expected);
    const auto frames = Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().picture.width, c.width);  // the frame keeps its size
    EXPECT_EQ(frames.back().picture.At(c.cursor.x - c.expected.left, c.cursor.y - c.expected.top),
              kArrowPixel);
    Stop();
  }
}

TEST_F(CaptureTickTest, WindowModeFollowsThePickedWindow) {
  fake.SetCursorPos(Point{790, 590});
  fake.ForeignWindows().push_back({0x5001, Rect{100, 100, 300, 250}});
  Paint(Rect{100, 100, 300, 250}, 0x112233);
  Choose(Mode::Window, Rect{100, 100, 300, 250}, 0x5001);
  Start();
  Tick();

  // Moved.
  fake.ForeignWindows()[0].rect = Rect{400, 300, 600, 450};
  Paint(Rect{400, 300, 600, 450}, 0x445566);
  Tick();
  EXPECT_EQ(Recorder().captureRect.Get(), (Rect{400, 300, 600, 450}));

  // Larger: cut at the frame's edges.
  fake.ForeignWindows()[0].rect = Rect{400, 300, 700, 500};
  Paint(Rect{400, 300, 700, 500}, 0x778899);
  Tick();

  // Smaller: the rest of the frame stays as the previous frame left it.
  fake.ForeignWindows()[0].rect = Rect{450, 350, 550, 400};
  Paint(Rect{450, 350, 550, 400}, 0xAABBCC);
  Tick();

  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].picture.pixels, PixelImage(200, 150, 0x112233).pixels);
  EXPECT_EQ(frames[1].picture.pixels, PixelImage(200, 150, 0x445566).pixels);
  EXPECT_EQ(frames[2].picture.pixels, PixelImage(200, 150, 0x778899).pixels);
  EXPECT_EQ(frames[3].picture.width, 200);
  EXPECT_EQ(frames[3].picture.At(0, 0), 0xAABBCCu);
  EXPECT_EQ(frames[3].picture.At(99, 49), 0xAABBCCu);
  EXPECT_EQ(frames[3].picture.At(100, 49), 0x778899u);
  EXPECT_EQ(frames[3].picture.At(0, 50), 0x778899u);

  // Closed: the capture stays where the window was last seen.
  fake.ForeignWindows().clear();
  Tick();
  EXPECT_EQ(Recorder().captureRect.Get(), (Rect{450, 350, 550, 400}));
}

TEST_F(CaptureTickTest, RectanglePartlyOffTheScreenKeepsEverythingInPlace) {
  // A window dragged past the top-left corner: 50 columns and 30 rows cut.
  for (int y = 0; y < 170; ++y) {
    for (int x = 0; x < 150; ++x) fake.Screen().At(x, y) = static_cast<std::uint32_t>(x << 8 | y);
  }
  fake.ForeignWindows().push_back({0x5001, Rect{-50, -30, 150, 170}});
  fake.SetCursorPos(Point{10, 20});
  Choose(Mode::Window, Rect{-50, -30, 150, 170}, 0x5001);
  Start();
  fake.SendMouseMessage(kRightDown);
  Tick();

  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 1u);
  const PixelImage& frame = frames[0].picture;
  EXPECT_EQ(frame.width, 200);
  EXPECT_EQ(frame.At(50, 30), fake.Screen().At(0, 0));
  EXPECT_EQ(frame.At(199, 199), fake.Screen().At(149, 169));
  EXPECT_EQ(frame.At(120, 100), fake.Screen().At(70, 70));
  EXPECT_EQ(frame.At(49, 100), kCanvasGrey);  // the cut part: nothing there
  EXPECT_EQ(frame.At(100, 29), kCanvasGrey);
  // The mouse at (10, 20) is at (60, 50) in the frame, over screen pixel (10, 20).
  EXPECT_EQ(frame.At(60, 50), kArrowPixel);
  const auto ellipses = OpsOf(DrawOp::Ellipse);
  ASSERT_EQ(ellipses.size(), 2u);
  EXPECT_EQ(std::tie(ellipses[0].x1, ellipses[0].y1, ellipses[0].x2, ellipses[0].y2),
            std::make_tuple(51, 42, 71, 62));
}

TEST_F(CaptureTickTest, WatermarkMovesAndChangesColourEverySeventhFrame) {
  Window().watermark = true;
  Recorder().watermarkText.Set("水印 abc");
  Choose(Mode::Region, Rect{0, 0, 300, 200});
  Start();
  for (int i = 0; i < 16; ++i) {
    MoveMouseBy(1, 0);
    Tick();
  }
  const auto texts = OpsOf(DrawOp::Text);
  ASSERT_EQ(texts.size(), 16u);
  auto place = [&](std::size_t i) {
    return std::make_tuple(texts[i].x1, texts[i].y1, texts[i].colour);
  };
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(texts[i].text, "水印 abc");
    EXPECT_GE(texts[i].x1, 1);
    EXPECT_LE(texts[i].x1, 300);
    EXPECT_GE(texts[i].y1, 1);
    EXPECT_LE(texts[i].y1, 200);
    const std::size_t moved_at = i / 7 * 7;  // frames 1, 8, 15 (indices 0, 7, 14)
    EXPECT_EQ(place(i), place(moved_at));
  }
  EXPECT_NE(place(0), place(7));
  EXPECT_NE(place(7), place(14));
  EXPECT_EQ(Recorder().watermarkCycle, 2);
}

TEST_F(CaptureTickTest, WatermarkBoxUncheckedWritesNoTextAndKeepsTheCycle) {
  Recorder().watermarkText.Set("abc");
  Choose(Mode::Region, Rect{0, 0, 300, 200});
  Start();
  Ticks(3);
  EXPECT_TRUE(OpsOf(DrawOp::Text).empty());
  EXPECT_EQ(Recorder().watermarkCycle, 0);
}

TEST_F(CaptureTickTest, ClickRingsShowOnTheNextComposedFrameInTheButtonsColour) {
  const struct Case {
    const char* what;
    std::vector<std::uintptr_t> messages;
    platform::Colour pen;
  } cases[] = {
      {"left press", {kLeftDown, kLeftUp}, 0x0000FF},
      {"right press", {kRightDown, kRightUp}, 0x00FFFF},
      {"one press while the other is held", {kLeftDown, kRightDown, kRightUp, kLeftUp}, 0xFFFFFF},
      {"left double click", {kLeftDouble}, 0x00FF00},
      {"right double click", {kRightDouble}, 0xFF0000},
  };
  Choose(Mode::Region, Rect{0, 0, 300, 200});
  fake.SetCursorPos(Point{100, 80});
  Start();
  Tick();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameCanvas().ClearOps();
    for (std::uintptr_t m : c.messages) fake.SendMouseMessage(m);
    Tick();  // nothing changed: no frame, the click waits
    EXPECT_TRUE(FrameCanvas().Ops().empty());
    EXPECT_NE(Recorder().clickCode.load(), 0);

    MoveMouseBy(1, 0);
    Tick();
    const Point p = fake.CursorPos();
    const auto rings = OpsOf(DrawOp::Ellipse);
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_EQ(std::tie(rings[0].x1, rings[0].y1, rings[0].x2, rings[0].y2),
              std::make_tuple(p.x - 9, p.y - 8, p.x + 11, p.y + 12));
    EXPECT_EQ(std::tie(rings[1].x1, rings[1].y1, rings[1].x2, rings[1].y2),
              std::make_tuple(p.x - 19, p.y - 18, p.x + 21, p.y + 22));
    EXPECT_EQ(rings[0].colour, c.pen);
    EXPECT_EQ(rings[1].colour, c.pen);
    EXPECT_EQ(rings[0].penWidth, 2);
    EXPECT_EQ(Recorder().clickCode.load(), 0);

    MoveMouseBy(1, 0);
    Tick();
    EXPECT_EQ(OpsOf(DrawOp::Ellipse).size(), 2u);  // shown once
  }
}

TEST_F(CaptureTickTest, ClickLandingWhileRingsAreDrawnWaitsForTheNextFrame) {
  Choose(Mode::Region, Rect{0, 0, 300, 200});
  Start();
  Tick();
  fake.SendMouseMessage(kLeftDown);
  fake.SendMouseMessage(kLeftUp);
  bool clicked = false;
  // The right press arrives after the tick took the left one and before the
  // rings are drawn.
  FrameCanvas().onCall = [&](const std::string& call) {
    if (call != "SetPenColour" || clicked) return;
    clicked = true;
    MouseHookProc(0, kRightDown, 0);
    MouseHookProc(0, kRightUp, 0);
  };
  MoveMouseBy(1, 0);
  Tick();
  FrameCanvas().onCall = nullptr;
  ASSERT_TRUE(clicked);
  EXPECT_EQ(Recorder().clickCode.load(), 2);

  FrameCanvas().ClearOps();
  MoveMouseBy(1, 0);
  Tick();
  const auto rings = OpsOf(DrawOp::Ellipse);
  ASSERT_EQ(rings.size(), 2u);
  EXPECT_EQ(rings[0].colour, 0x00FFFFu);
}

TEST_F(CaptureTickTest, ClickWhileTheScreenIsGrabbedRingsWhereTheMouseWent) {
  Choose(Mode::Region, Rect{0, 0, 300, 200});
  fake.SetCursorPos(Point{50, 40});
  Start();
  Tick();
  // The mouse goes elsewhere and clicks there after the tick read where it
  // was: the rings belong to the new place.
  const Point target{200, 150};
  bool clicked = false;
  fake.onGrabScreen = [&](const Rect&) {
    if (clicked) return;
    clicked = true;
    fake.SetCursorPos(target);
    MouseHookProc(0, kLeftDown, 0);
    MouseHookProc(0, kLeftUp, 0);
  };
  FrameCanvas().ClearOps();
  MoveMouseBy(1, 0);
  Tick();
  ASSERT_TRUE(clicked);
  fake.onGrabScreen = nullptr;
  Tick();  // the mouse is at the target now
  const auto rings = OpsOf(DrawOp::Ellipse);
  ASSERT_EQ(rings.size(), 2u);
  EXPECT_EQ(std::tie(rings[0].x1, rings[0].y1), std::make_tuple(target.x - 9, target.y - 8));
  EXPECT_EQ(rings[0].colour, 0x0000FFu);
}

TEST_F(CaptureTickTest, LongStillnessKeepsItsTimeBeyondSixteenBits) {
  const struct Case {
    int unchanged_ticks;
    std::vector<int> delays;  // of the whole recording, stopped right after the change
  } cases[] = {
      {2184, {65535, 15, 30}},          // 30 + 2184 * 30 = 65 550
      {4400, {65535, 65535, 960, 30}},  // 30 + 4400 * 30 = 132 030
      {2000, {60030, 30}},              // fits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unchanged_ticks);
    const std::size_t first = Frames().size();
    Choose(Mode::Region, Rect{0, 0, 20, 20});
    Start();
    Tick();
    Ticks(c.unchanged_ticks);
    ChangeScreen();
    Tick();
    Stop();
    const auto frames = Frames();
    ASSERT_EQ(frames.size(), first + c.delays.size());
    const std::vector<int> delays = Delays();
    EXPECT_EQ(delays, c.delays);
    EXPECT_EQ(std::accumulate(delays.begin(), delays.end() - 1, 0), 30 * (c.unchanged_ticks + 1));
    // The extra frames repeat the first picture, so nothing changes on screen
    // until the new frame.
    for (std::size_t i = first + 1; i + 1 < frames.size(); ++i) {
      EXPECT_EQ(frames[i].picture.pixels, frames[first].picture.pixels);
    }
    EXPECT_NE(frames.back().picture.pixels, frames[first].picture.pixels);
    EXPECT_EQ(Recorder().frameCount, 2);
  }
}

// The last frame stays until the stop, however long the screen stood still.
TEST_F(CaptureTickTest, TheLastFrameKeepsTheTimeUntilTheStop) {
  Choose(Mode::Region, Rect{0, 0, 20, 20});
  Start();
  Tick();
  Ticks(2200);
  Stop();
  const std::vector<int> delays = Delays();
  EXPECT_EQ(delays, (std::vector<int>{65535, 30 + 2200 * 30 - 65535}));
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].picture.pixels, frames[0].picture.pixels);
}

TEST_F(CaptureTickTest, StopWhileATickComposesAddsNoFrameAndLeavesTheTimerOff) {
  StartSmallRegion();
  Tick();
  bool stopped = false;
  // F2 arrives while the tick composes its frame.
  FrameCanvas().onCall = [&](const std::string& call) {
    if (call != "DrawImage" || stopped) return;
    stopped = true;
    StopRecording();
  };
  ChangeScreen();
  Tick();
  FrameCanvas().onCall = nullptr;
  ASSERT_TRUE(stopped);
  fake.AdvanceClock(3000);
  EXPECT_EQ(Frames().size(), 1u);
  EXPECT_EQ(Recorder().writer.FrameCount(), 1);
  EXPECT_EQ(Recorder().frameCount, 1);
  EXPECT_EQ(CaptureTimer().Period(), 0);
  EXPECT_EQ(Status(), "录制完毕,请注意保存文件！");
}

// F2 comes while a tick draws its frame, after a still spell longer than one
// frame's delay can hold: the rest of the time goes to the picture the
// writer was last given, handed again, and the picture the stop kept out
// never shows.
TEST_F(CaptureTickTest, StopWhileATickDrawsRepeatsTheFrameOnShow) {
  StartSmallRegion();
  Tick();
  Ticks(2200);  // 30 + 2200 * 30 = 66 030
  int draws = 0;
  FrameCanvas().onCall = [&](const std::string& call) {
    // The grab, then the arrow.
    if (call == "DrawImage" && ++draws == 2) StopRecording();
  };
  ChangeScreen();
  Tick();
  FrameCanvas().onCall = nullptr;
  ASSERT_EQ(draws, 2);
  EXPECT_EQ(Recorder().frameCount, 1);
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].picture.pixels, frames[0].picture.pixels);
  EXPECT_EQ(Delays(), (std::vector<int>{65535, 66030 - 65535}));
  DecodedGif gif;
  ASSERT_TRUE(SavedPicture(gif));
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_EQ(gif.frames[1].image.pixels, gif.frames[0].image.pixels);
}

// The same stop with the tick on a thread of its own, when the still spell
// fits one frame's 16-bit delay until the stop adds the period of the tick
// it cut short and the timer events skipped while that tick drew.
TEST_F(CaptureTickTest, StopWhileATickDrawsOnItsThreadRepeatsTheFrameOnShow) {
  fake.SetThreadMode(ThreadMode::Real);
  // The tick has ended and what it handed back has run.
  auto handed_back = [&] {
    const bool ended = RunUntil([&] {
      return fake.ThreadsFinished() == fake.ThreadsStarted() &&
             CaptureTimer().Period() == Recorder().tickInterval;
    });
    fake.RunPending();
    return ended;
  };
  const struct Case {
    int still_ticks;    // unchanged ticks after the first frame
    int skipped_ticks;  // timer events while the drawing tick is held
  } cases[] = {
      {2183, 0},  // 30 + 2183 * 30 = 65 520, and the drawing tick's 30
      {2180, 3},  // 30 + 2180 * 30 = 65 430, the drawing tick's 30 and 90 skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.still_ticks);
    const std::size_t first = Frames().size();
    StartSmallRegion();
    Tick();
    ASSERT_TRUE(handed_back());
    Ticks(c.still_ticks);
    ASSERT_TRUE(handed_back());

    Gate at_arrow;
    int draws = 0;  // counted on the worker only
    FrameCanvas().onCall = [&](const std::string& call) {
      // The grab, then the arrow.
      if (call == "DrawImage" && ++draws == 2) at_arrow.Arrive();
    };
    ChangeScreen();
    Tick();
    ASSERT_TRUE(at_arrow.WaitReached());
    fake.AdvanceClock(c.skipped_ticks * Recorder().tickInterval);
    at_arrow.OpenAfter(100);  // the GUI thread is busy stopping meanwhile
    Stop();
    EXPECT_TRUE(at_arrow.Passed());
    FrameCanvas().onCall = nullptr;
    fake.RunPending();

    const auto frames = Frames();
    ASSERT_EQ(frames.size(), first + 2);
    EXPECT_EQ(frames[first + 1].picture.pixels, frames[first].picture.pixels);
    EXPECT_EQ(Delays(), (std::vector<int>{65535, 15}));
  }
}

// The capture timer keeps its beat while ticks run: started once and never
// stopped and started again, so no period grows by the time a tick takes to
// get going, and the delays keep up with the time recorded.
TEST_F(CaptureTickTest, CaptureTimerKeepsItsBeat) {
  StartSmallRegion();
  const std::int64_t started = fake.Now();
  for (int i = 0; i < 4; ++i) {
    ChangeScreen();
    Tick();
  }
  EXPECT_EQ(Delays(), (std::vector<int>{30, 30, 30, 30}));
  EXPECT_EQ(CaptureTimer().Starts(), 1);
  EXPECT_EQ(CaptureTimer().NextDue(), started + 5 * 300);
}

// A click the tick took for a frame that the stop then kept out shows on the
// first frame of the next recording, unless a newer click came meanwhile.
TEST_F(CaptureTickTest, ClickTakenByAStoppedTickShowsInTheNextRecording) {
  const struct Case {
    const char* what;
    std::vector<std::uintptr_t> meanwhile;  // while the tick composes
    std::uint8_t code;
    platform::Colour pen;
  } cases[] = {
      {"no click meanwhile", {}, 1, 0x0000FF},
      {"a newer right press meanwhile", {kRightDown, kRightUp}, 2, 0x00FFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Choose(Mode::Region, Rect{0, 0, 300, 200});
    Start();
    Tick();
    fake.SendMouseMessage(kLeftDown);
    fake.SendMouseMessage(kLeftUp);
    bool stopped = false;
    FrameCanvas().onCall = [&](const std::string& call) {
      if (call != "DrawImage" || stopped) return;
      stopped = true;
      for (std::uintptr_t m : c.meanwhile) MouseHookProc(0, m, 0);
      StopRecording();
    };
    MoveMouseBy(1, 0);
    Tick();
    FrameCanvas().onCall = nullptr;
    ASSERT_TRUE(stopped);
    EXPECT_EQ(Recorder().clickCode.load(), c.code);

    Choose(Mode::Region, Rect{0, 0, 300, 200});
    Start();
    FrameCanvas().ClearOps();
    Tick();
    const auto rings = OpsOf(DrawOp::Ellipse);
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_EQ(rings[0].colour, c.pen);
    EXPECT_EQ(Recorder().clickCode.load(), 0);
    Stop();
  }
}

// A frame the writer cannot store (the disk is full) ends the recording as a
// stop does, and says so; what was stored before can be saved. (That no
// save dialog opens then is the main window's test.)
TEST_F(CaptureTickTest, FullDiskStopsTheRecordingAndKeepsWhatWasStored) {
  StartSmallRegion();
  Tick();
  ChangeScreen();
  Tick();
  ASSERT_EQ(Frames().size(), 2u);
  {
    const StoreFails full_disk;
    ChangeScreen();
    Tick();
    EXPECT_EQ(Status(), "磁盘已满,录制已停止,请注意保存！");
    EXPECT_TRUE(fake.SaveDialogs().empty());
    EXPECT_FALSE(IsRecording());
    EXPECT_EQ(Window().shownRecording, (std::vector<bool>{true, false}));
    EXPECT_EQ(CaptureTimer().Period(), 0);
    EXPECT_EQ(fake.InstalledHooks(), 0);
    EXPECT_EQ(Recorder().frameCount, 2);
    const int grabs = fake.Grabs();
    ChangeScreen();
    fake.AdvanceClock(3000);
    EXPECT_EQ(fake.Grabs(), grabs);
  }

  const std::string path =
      ::testing::TempDir() + "framelark_full_disk_" + std::to_string(::getpid()) + ".gif";
  ASSERT_TRUE(GifSave(Recorder().writer, path));
  std::ifstream in(path, std::ios::binary);
  const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  in.close();
  std::filesystem::remove(path);
  DecodedGif gif;
  ASSERT_TRUE(DecodeGif(bytes, gif));
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_EQ(gif.frames[0].delay + gif.frames[1].delay, 60);
}

}  // namespace
}  // namespace framelark::testing
