// Grabs on a desktop of several monitors, over the fake backend: a grab
// reaches every monitor, left of and above the primary one too, is cut only
// at the desktop's edges, and shows black where no monitor lies.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "platform/platform.h"

namespace platform {
namespace {

using fake::FakePlatform;

constexpr std::uint32_t kPrimary = 0x112233;
constexpr std::uint32_t kSecond = 0x445566;
// What the fake's desktop buffer holds where no monitor lies: never grabbed.
constexpr std::uint32_t kUnderNoMonitor = 0x777777;

// The primary monitor 1280 x 800; a smaller one (1024 x 600) right of it,
// its top edge in line; another one (800 x 600) left of it, 100 rows down.
const Rect kPrimaryPlace{0, 0, 1280, 800};
const Rect kRightPlace{1280, 0, 2304, 600};
const Rect kLeftPlace{-800, 100, 0, 700};

void Desktop(FakePlatform& fake, const Rect& other) {
  fake.SetMonitors({kPrimaryPlace, other}, kUnderNoMonitor);
  fake.PaintScreen(kPrimaryPlace, kPrimary);
  fake.PaintScreen(other, kSecond);
}

// How many pixels of each colour a grab holds.
struct Counts {
  int primary = 0, second = 0, black = 0, other = 0;
};
Counts Count(const PixelImage& image) {
  Counts c;
  for (std::uint32_t p : image.pixels) {
    if (p == kPrimary) {
      ++c.primary;
    } else if (p == kSecond) {
      ++c.second;
    } else if (p == kOffMonitorPixel) {
      ++c.black;
    } else {
      ++c.other;
    }
  }
  return c;
}

TEST(FakeDesktop, OneMonitorIsThePrimaryScreenAsBefore) {
  FakePlatform fake;
  fake.SetScreenSize(640, 480, kPrimary);
  EXPECT_EQ(fake.DesktopRect(), (Rect{0, 0, 640, 480}));
  EXPECT_EQ(fake.ScreenSize(), (Size{640, 480}));
  const PixelImage grab = fake.GrabScreen(Rect{-10, -20, 30, 40});
  EXPECT_EQ(grab.width, 30);
  EXPECT_EQ(grab.height, 40);
  EXPECT_TRUE(fake.GrabScreen(Rect{640, 0, 700, 10}).pixels.empty());
}

TEST(FakeDesktop, ScreenSizeIsThePrimaryMonitorAndTheDesktopSurroundsAll) {
  FakePlatform fake;
  fake.SetMonitors({kPrimaryPlace, kRightPlace, kLeftPlace});
  EXPECT_EQ(fake.ScreenSize(), (Size{1280, 800}));
  EXPECT_EQ(fake.DesktopRect(), (Rect{-800, 0, 2304, 800}));
  fake.PaintScreen(Rect{-5, 150, -4, 151}, kSecond);
  EXPECT_EQ(fake.ScreenPixel(Point{-5, 150}), kSecond);
  EXPECT_EQ(fake.Screen().At(795, 150), kSecond);
  EXPECT_THROW(fake.SetMonitors({kRightPlace, kPrimaryPlace}), std::invalid_argument);
}

TEST(FakeDesktop, GrabsReachEveryMonitorAndShowBlackWhereNoneLies) {
  const struct Case {
    const char* what;
    Rect other;  // the second monitor
    Rect rect;   // grabbed
    int width, height;
    Counts counts;
  } cases[] = {
      {"on the right monitor", kRightPlace, {1400, 100, 1600, 250}, 200, 150, {0, 30000, 0, 0}},
      {"on the left monitor, negative coordinates",
       kLeftPlace,
       {-700, 200, -500, 350},
       200,
       150,
       {0, 30000, 0, 0}},
      {"across the primary and the right monitor",
       kRightPlace,
       {1180, 100, 1380, 200},
       200,
       100,
       {10000, 10000, 0, 0}},
      {"across the left and the primary monitor",
       kLeftPlace,
       {-100, 200, 100, 300},
       200,
       100,
       {10000, 10000, 0, 0}},
      // Below the smaller right monitor: rows 600 to 799 right of x 1280.
      {"reaching below the smaller monitor",
       kRightPlace,
       {1200, 550, 1400, 650},
       200,
       100,
       {8000, 6000, 6000, 0}},
      // Above the left monitor, which starts at row 100.
      {"reaching above the left monitor",
       kLeftPlace,
       {-50, 50, 50, 150},
       100,
       100,
       {5000, 2500, 2500, 0}},
      {"in the gap alone", kRightPlace, {1500, 650, 1600, 700}, 100, 50, {0, 0, 5000, 0}},
      {"cut at the desktop's right edge", kRightPlace, {2250, 0, 2400, 10}, 54, 10, {0, 540, 0, 0}},
      {"cut at the desktop's left edge",
       kLeftPlace,
       {-900, 100, -700, 110},
       100,
       10,
       {0, 1000, 0, 0}},
      {"cut at the desktop's top edge",
       kLeftPlace,
       {-600, -50, -500, 150},
       100,
       150,
       {0, 5000, 10000, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    Desktop(fake, c.other);
    const PixelImage grab = fake.GrabScreen(c.rect);
    ASSERT_EQ(grab.width, c.width);
    ASSERT_EQ(grab.height, c.height);
    const Counts counts = Count(grab);
    EXPECT_EQ(counts.primary, c.counts.primary);
    EXPECT_EQ(counts.second, c.counts.second);
    EXPECT_EQ(counts.black, c.counts.black);
    EXPECT_EQ(counts.other, 0);
  }
}

TEST(FakeDesktop, GrabsBesideTheDesktopAreEmpty) {
  FakePlatform fake;
  Desktop(fake, kLeftPlace);
  for (const Rect& rect : {Rect{-900, 0, -800, 50}, Rect{0, 800, 50, 850}, Rect{1280, 0, 1300, 10},
                           Rect{-700, 200, -700, 300}, Rect{-500, 300, -600, 200}}) {
    SCOPED_TRACE(::testing::Message() << rect.left << "," << rect.top);
    EXPECT_TRUE(fake.GrabScreen(rect).pixels.empty());
  }
}

// The capture tick grabs over its last grab: a grab on another monitor
// tells changes as one on the primary does.
TEST(FakeDesktop, GrabsOverTheLastGrabOnAnotherMonitor) {
  FakePlatform fake;
  Desktop(fake, kLeftPlace);
  const Rect rect{-300, 300, -200, 400};
  PixelImage image;
  EXPECT_EQ(fake.GrabScreenOver(rect, image), Platform::Grab::Changed);
  EXPECT_EQ(fake.GrabScreenOver(rect, image), Platform::Grab::Same);
  fake.PaintScreen(Rect{-250, 350, -249, 351}, kPrimary);
  EXPECT_EQ(fake.GrabScreenOver(rect, image), Platform::Grab::Changed);
  EXPECT_EQ(image.At(50, 50), kPrimary);
}

TEST(BlankOffMonitors, BlackensWhatNoMonitorCoversRowByRow) {
  // Two monitors side by side with a one-pixel gap, the right one a row
  // shorter; a 6 x 3 picture whose first pixel lies at (1, 0).
  const std::vector<Rect> monitors{Rect{0, 0, 3, 3}, Rect{4, 0, 10, 2}};
  std::vector<std::uint32_t> pixels(18, 0xABCDEF);
  BlankOffMonitors(pixels.data(), 6, 3, Point{1, 0}, monitors);
  const std::uint32_t X = 0xABCDEF, o = kOffMonitorPixel;
  EXPECT_EQ(pixels, (std::vector<std::uint32_t>{X, X, o, X, X, X,  //
                                                X, X, o, X, X, X,  //
                                                X, X, o, o, o, o}));

  // Overlapping monitors (mirrored or stacked) cover what either covers.
  const std::vector<Rect> overlapping{Rect{0, 0, 4, 1}, Rect{2, 0, 6, 1}};
  std::vector<std::uint32_t> row(8, X);
  BlankOffMonitors(row.data(), 8, 1, Point{-1, 0}, overlapping);
  EXPECT_EQ(row, (std::vector<std::uint32_t>{o, X, X, X, X, X, X, o}));
}

TEST(DesktopPart, CutsToTheDesktop) {
  const Rect desktop{-800, 0, 2304, 800};
  EXPECT_EQ(DesktopPart(Rect{-900, -10, 100, 50}, desktop), (Rect{-800, 0, 100, 50}));
  EXPECT_EQ(DesktopPart(Rect{2000, 700, 2500, 900}, desktop), (Rect{2000, 700, 2304, 800}));
  const Rect none = DesktopPart(Rect{2400, 0, 2500, 10}, desktop);
  EXPECT_LE(none.right, none.left);
}

}  // namespace
}  // namespace platform
