// The hot-key service alone, over the fake platform: ids from one counter,
// refused keys, the fallback without the no-repeat flag, delivery to the
// receiving label of the right window, and release.
#include "platform/hotkeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/current.h"
#include "platform/fake/fake_platform.h"

namespace platform {
namespace {

constexpr unsigned kF2 = 113;
constexpr unsigned kF3 = 114;
constexpr unsigned kF4 = 115;

// A window with a hidden label that writes down every feedback it gets.
struct Receiver {
  std::unique_ptr<Window> window;
  Label* label = nullptr;
  std::vector<int> fed;
};

class HotkeyServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCurrent(&fake);
    ResetHotkeyServiceForTests();
  }
  void TearDown() override {
    ResetHotkeyServiceForTests();
    SetCurrent(nullptr);
  }

  std::unique_ptr<Receiver> NewReceiver(const std::string& title) {
    auto receiver = std::make_unique<Receiver>();
    WindowOptions options;
    options.title = title;
    options.size = Size{100, 100};
    receiver->window = fake.NewWindow(options);
    ControlOptions label;
    label.name = "hotkeys";
    label.visible = false;
    receiver->label = &receiver->window->AddLabel(label);
    Receiver* raw = receiver.get();
    receiver->label->onFeedback = [raw](int id, int) { raw->fed.push_back(id); };
    return receiver;
  }

  int Register(Receiver& receiver, unsigned key, unsigned modifiers = kHotkeyNoRepeat) {
    return RegisterGlobalHotkey(*receiver.window, *receiver.label, modifiers, key);
  }

  int CountCalls(const std::string& call) const {
    return static_cast<int>(std::count(fake.Calls().begin(), fake.Calls().end(), call));
  }

  fake::FakePlatform fake;
};

TEST_F(HotkeyServiceTest, IdsComeFromOneCounterWhetherOrNotTheSystemTakesTheKey) {
  fake.HoldKeyElsewhere(kF3);
  auto first = NewReceiver("first");
  auto second = NewReceiver("second");
  EXPECT_EQ(Register(*first, kF2), kFirstHotkeyId);
  EXPECT_EQ(Register(*first, kF3), 0);  // refused, and its number is used up
  EXPECT_EQ(Register(*second, kF4), kFirstHotkeyId + 2);
  EXPECT_EQ(Register(*second, kF2), 0);  // the first window holds it
  EXPECT_EQ(CountCalls("RegisterSystemHotKey 33004 113 norepeat"), 1);

  ResetHotkeyServiceForTests();
  auto third = NewReceiver("third");
  EXPECT_EQ(Register(*third, kF3 + 10), kFirstHotkeyId);
}

TEST_F(HotkeyServiceTest, EachPressReachesTheLabelOfItsWindowWithItsId) {
  auto first = NewReceiver("first");
  auto second = NewReceiver("second");
  const int f2 = Register(*first, kF2);
  const int f3 = Register(*second, kF3);
  ASSERT_NE(f2, 0);
  ASSERT_NE(f3, 0);
  EXPECT_TRUE(fake.PressHotKey(kF3));
  EXPECT_TRUE(fake.PressHotKey(kF2));
  EXPECT_TRUE(fake.PressHotKey(kF3));
  EXPECT_EQ(first->fed, std::vector<int>{f2});
  EXPECT_EQ(second->fed, (std::vector<int>{f3, f3}));
  // An id the service did not give out is not passed on.
  first->window->onHotkey(f2 + 100);
  EXPECT_EQ(first->fed, std::vector<int>{f2});
}

TEST_F(HotkeyServiceTest, ASystemWithoutNoRepeatIsAskedAgainWithoutIt) {
  const struct {
    bool refuse;
    int registrations;  // asks of the system for the one key
    int presses;        // reported while held through three repeats
  } cases[] = {{false, 1, 1}, {true, 2, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refuse ? "flag refused" : "flag known");
    fake.ClearCalls();
    fake.RefuseNoRepeat(c.refuse);
    auto receiver = NewReceiver("window");
    const int id = Register(*receiver, kF2);
    ASSERT_NE(id, 0);
    const std::string asked = "RegisterSystemHotKey " + std::to_string(id) + " 113";
    EXPECT_EQ(CountCalls(asked + " norepeat"), 1);
    EXPECT_EQ(CountCalls(asked), c.registrations - 1);  // the same id, without the flag
    EXPECT_EQ(fake.HoldHotKey(kF2, 3), c.presses);
    EXPECT_EQ(receiver->fed, std::vector<int>(c.presses, id));
    EXPECT_TRUE(UnregisterGlobalHotkey(*receiver->window, id));
  }
}

TEST_F(HotkeyServiceTest, OnlyTheWindowThatHoldsAnIdReleasesIt) {
  fake.HoldKeyElsewhere(kF3);
  auto owner = NewReceiver("owner");
  auto other = NewReceiver("other");
  const int id = Register(*owner, kF2);
  ASSERT_NE(id, 0);
  EXPECT_FALSE(UnregisterGlobalHotkey(*other->window, id));
  EXPECT_TRUE(fake.PressHotKey(kF2));
  EXPECT_EQ(owner->fed.size(), 1u);

  EXPECT_TRUE(UnregisterGlobalHotkey(*owner->window, id));
  EXPECT_FALSE(fake.HotKeyRegistered(kF2));
  EXPECT_FALSE(fake.PressHotKey(kF2));
  EXPECT_FALSE(UnregisterGlobalHotkey(*owner->window, id));  // already released
  // A refused key has no id to release.
  EXPECT_EQ(Register(*owner, kF3), 0);
  EXPECT_FALSE(UnregisterGlobalHotkey(*owner->window, 0));
  EXPECT_EQ(owner->fed.size(), 1u);
}

}  // namespace
}  // namespace platform
