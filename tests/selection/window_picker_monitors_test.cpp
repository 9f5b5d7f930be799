// The window picker on a desktop of two monitors: the outline and its
// snapshot reach a window on either side of the primary monitor, also at
// negative coordinates, and one that spans two monitors.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "gif/bitmap_file.h"
#include "selection/window_picker.h"
#include "tests/support/program_fixture.h"

namespace framelark::testing {
namespace {

using platform::Point;
using platform::Rect;
using platform::fake::FakeCanvas;
using platform::fake::ForeignWindow;

constexpr int kFlash = 300;
const Rect kPrimary{0, 0, 1280, 800};

class WindowPickerMonitorsTest : public ProgramTest {
 protected:
  // The primary monitor and `other`, every pixel of the desktop different.
  void Desktop(const Rect& other) {
    fake.SetMonitors({kPrimary, other});
    const Rect desktop = fake.DesktopRect();
    for (int y = desktop.top; y < desktop.bottom; ++y) {
      for (int x = desktop.left; x < desktop.right; ++x) {
        fake.PaintScreen(Rect{x, y, x + 1, y + 1},
                         static_cast<std::uint32_t>((y - desktop.top) << 12 | (x - desktop.left)));
      }
    }
    StartProgram();
  }

  // Points at `rect` (a window of another program) until the outline shows.
  void PickAt(const Rect& rect) {
    fake.ForeignWindows() = {ForeignWindow{0x701, rect, 0, true}};
    Main().flashTimer->SetPeriod(kFlash);
    OpenOutlineWindow(*Main().form, [] { Main().flashTimer->SetPeriod(0); });
    fake.SetCursorPos(Point{rect.left + rect.Width() / 2, rect.top + rect.Height() / 2});
    fake.AdvanceClock(kFlash);
  }

  FakeWindow& OutlineForm() { return static_cast<FakeWindow&>(*Outline()->form); }
  PixelImage Snapshot() {
    auto& canvas = static_cast<FakeCanvas&>(*Outline()->outlineCanvas);
    return ReadBitmapFile(canvas.BackgroundPicture()).value_or(PixelImage{});
  }

  // The snapshot shows the screen under the window, pixel for pixel, at
  // the corners and the middle of each monitor's part.
  void ExpectSnapshotOf(const Rect& rect, std::initializer_list<Point> points) {
    const PixelImage snapshot = Snapshot();
    ASSERT_EQ(snapshot.width, rect.Width());
    ASSERT_EQ(snapshot.height, rect.Height());
    for (const Point& p : points) {
      SCOPED_TRACE(::testing::Message() << "screen " << p.x << "," << p.y);
      EXPECT_EQ(snapshot.At(p.x - rect.left, p.y - rect.top), fake.ScreenPixel(p));
    }
  }
};

TEST_F(WindowPickerMonitorsTest, OutlinesAWindowOnTheMonitorRightOfThePrimaryOne) {
  Desktop(Rect{1280, 0, 2560, 800});
  const Rect window{1400, 100, 1800, 400};
  PickAt(window);
  EXPECT_EQ(Recorder().captureRect.Get(), window);
  ASSERT_TRUE(OutlineForm().Visible());
  EXPECT_EQ(OutlineForm().Place(), (Rect{1398, 98, 1802, 402}));
  ExpectSnapshotOf(window, {{1400, 100}, {1799, 399}, {1600, 250}});
}

TEST_F(WindowPickerMonitorsTest, OutlinesAWindowOnTheMonitorLeftOfThePrimaryOne) {
  Desktop(Rect{-1280, 0, 0, 800});
  const Rect window{-900, 100, -500, 400};
  PickAt(window);
  ASSERT_TRUE(OutlineForm().Visible());
  EXPECT_EQ(OutlineForm().Place(), (Rect{-902, 98, -498, 402}));
  ExpectSnapshotOf(window, {{-900, 100}, {-501, 399}, {-700, 250}});
}

TEST_F(WindowPickerMonitorsTest, ASnapshotAcrossBothMonitorsShowsBothHalves) {
  Desktop(Rect{-1280, 0, 0, 800});
  const Rect window{-150, 200, 250, 500};
  PickAt(window);
  ExpectSnapshotOf(window, {{-150, 200}, {-1, 300}, {0, 300}, {249, 499}});
}

// A window maximised on the left monitor: its frame reaches 8 pixels past
// the desktop's left and top edges; the snapshot keeps the rest in place.
TEST_F(WindowPickerMonitorsTest, ASnapshotCutAtTheDesktopsLeftEdgeStaysInPlace) {
  Desktop(Rect{-1280, 0, 0, 800});
  const Rect window{-1288, -8, 8, 808};
  PickAt(window);
  ExpectSnapshotOf(window, {{-1280, 0}, {-1000, 300}, {7, 799}});
}

}  // namespace
}  // namespace framelark::testing
