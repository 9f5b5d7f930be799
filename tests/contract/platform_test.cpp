// Behaviours platform/platform.h promises that both backends implement,
// checked once here against each: the fake backend in the native tests, the
// Win32 backend under Wine. The fake keeps its own copy of each behaviour,
// so these tests are what keeps the two in step.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gif/bitmap_file.h"
#include "tests/contract/backend.h"

namespace platform::contract {
namespace {

constexpr int kLeft = 400, kTop = 300;
const Rect kPlace{kLeft, kTop, kLeft + 200, kTop + 80};

ControlOptions At(const std::string& name, const Rect& place, bool checked = false) {
  ControlOptions options;
  options.name = name;
  options.place = place;
  options.checked = checked;
  return options;
}

Point Centre(const Control& control) {
  const Rect r = control.Place();
  return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

Bytes Solid(std::uint32_t pixel) {
  return framelark::WriteBitmapFile(framelark::PixelImage(20, 20, pixel));
}

class ContractTest : public ::testing::Test {
 protected:
  Backend& backend = TestBackend();
};

TEST_F(ContractTest, TimersRunWhilePositiveStopAtZeroOrLessAndKeepTheirPhase) {
  auto window = backend.Open(kPlace);
  Timer& timer = window->AddTimer("timer");
  int ticks = 0;
  timer.onTick = [&] { ++ticks; };

  timer.SetPeriod(-5);
  EXPECT_EQ(timer.Period(), 0);
  backend.Wait(150);
  EXPECT_EQ(ticks, 0) << "a negative period does not run";

  timer.SetPeriod(60);
  EXPECT_EQ(timer.Period(), 60);
  EXPECT_TRUE(backend.WaitUntil([&] { return ticks >= 2; }, 2000));

  timer.SetPeriod(0);
  EXPECT_EQ(timer.Period(), 0);
  const int stopped_at = ticks;
  backend.Wait(200);
  EXPECT_EQ(ticks, stopped_at) << "period 0 stops the timer";

  // The same period again does not restart the timer: the first tick comes
  // one period after the first SetPeriod, not after the second.
  ticks = 0;
  timer.SetPeriod(300);
  backend.Wait(200);
  EXPECT_EQ(ticks, 0);
  timer.SetPeriod(300);
  EXPECT_TRUE(backend.WaitUntil([&] { return ticks >= 1; }, 250)) << "restarted by its own period";
  timer.SetPeriod(0);
}

TEST_F(ContractTest, RadioButtonsOfAWindowFormOneGroup) {
  auto window = backend.Open(kPlace);
  auto other = backend.Open(Rect{kLeft, kTop + 100, kLeft + 100, kTop + 140});
  RadioButton* radios[] = {
      &window->AddRadioButton(At("单选框_全屏", Rect{10, 10, 24, 24}, true)),
      &window->AddRadioButton(At("单选框_窗口", Rect{40, 10, 54, 24})),
      &window->AddRadioButton(At("单选框_区域", Rect{70, 10, 84, 24})),
  };
  RadioButton& elsewhere = other->AddRadioButton(At("单选框_全屏", Rect{10, 10, 24, 24}, true));
  std::vector<std::string> clicks;
  for (RadioButton* radio : radios) {
    radio->onClicked = [&clicks, radio] {
      clicks.push_back(radio->Name() + (radio->Checked() ? " checked" : " unchecked"));
    };
  }
  backend.Wait(30);
  const auto checked = [&] {
    std::string states;
    for (RadioButton* radio : radios) states += radio->Checked() ? '1' : '0';
    return states;
  };
  EXPECT_EQ(checked(), "100");

  backend.Click(*window, Centre(*radios[1]));
  EXPECT_TRUE(backend.WaitUntil([&] { return !clicks.empty(); }, 1000));
  EXPECT_EQ(checked(), "010");
  EXPECT_TRUE(elsewhere.Checked()) << "another window's group";

  radios[2]->SetChecked(true);  // no click event
  EXPECT_EQ(checked(), "001");
  backend.Click(*window, Centre(*radios[2]));  // checked already: still, and an event
  EXPECT_TRUE(backend.WaitUntil([&] { return clicks.size() >= 2; }, 1000));
  EXPECT_EQ(checked(), "001");
  EXPECT_EQ(clicks, (std::vector<std::string>{"单选框_窗口 checked", "单选框_区域 checked"}));
}

TEST_F(ContractTest, PictureButtonLooksFollowTheMouse) {
  auto window = backend.Open(kPlace);
  PictureButton& button = window->AddPictureButton(At("图形按钮_开始", Rect{10, 10, 50, 30}));
  ButtonPictures pictures{Solid(0xFF0000), Solid(0x0000FF), Solid(0x00FF00), {}};
  button.SetPictures(pictures);
  int clicks = 0;
  button.onClicked = [&] { ++clicks; };
  backend.Wait(30);
  const Point inside = Centre(button);
  const Point outside{150, 60};

  struct Step {
    const char* what;
    std::function<void()> act;
    ButtonLook look;
    int clicks;
  };
  const Step steps[] = {
      {"away", [&] { backend.MouseTo(*window, outside); }, ButtonLook::Normal, 0},
      {"over", [&] { backend.MouseTo(*window, inside); }, ButtonLook::Hover, 0},
      {"pressed", [&] { backend.LeftDown(); }, ButtonLook::Pressed, 0},
      {"dragged out", [&] { backend.MouseTo(*window, outside); }, ButtonLook::Normal, 0},
      {"released outside", [&] { backend.LeftUp(); }, ButtonLook::Normal, 0},
      {"back over", [&] { backend.MouseTo(*window, inside); }, ButtonLook::Hover, 0},
      {"pressed again", [&] { backend.LeftDown(); }, ButtonLook::Pressed, 0},
      {"released inside", [&] { backend.LeftUp(); }, ButtonLook::Hover, 1},
      {"left", [&] { backend.MouseTo(*window, outside); }, ButtonLook::Normal, 1},
      // Disabled: the disabled picture only when there is one; no clicks.
      {"disabled without its picture", [&] { button.SetEnabled(false); }, ButtonLook::Normal, 1},
      {"disabled with its picture",
       [&] {
         pictures.disabled = Solid(0xFFFF00);
         button.SetPictures(pictures);
       },
       ButtonLook::Disabled, 1},
      {"clicked while disabled", [&] { backend.Click(*window, inside); }, ButtonLook::Disabled, 1},
      {"enabled, the mouse back over",
       [&] {
         button.SetEnabled(true);
         backend.MouseTo(*window, outside);
         backend.MouseTo(*window, inside);
       },
       ButtonLook::Hover, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    // Wine notices a mouse that left by polling: give it time.
    backend.WaitUntil([&] { return button.Look() == step.look; }, 1500);
    backend.Wait(20);
    EXPECT_EQ(button.Look(), step.look);
    EXPECT_EQ(clicks, step.clicks);
  }
  backend.MouseTo(*window, outside);
}

TEST_F(ContractTest, OnlyPressesWhereNoShownControlCoversReachTheBackground) {
  auto window = backend.Open(kPlace);
  PictureButton& button = window->AddPictureButton(At("图形按钮_开始", Rect{10, 10, 50, 30}));
  button.SetPictures(ButtonPictures{Solid(0xFF0000), {}, {}, {}});
  PictureButton& hidden = window->AddPictureButton(At("图形按钮_停止", Rect{60, 10, 100, 30}));
  hidden.SetPictures(ButtonPictures{Solid(0x00FF00), {}, {}, {}});
  hidden.SetVisible(false);
  RadioButton& radio = window->AddRadioButton(At("单选框_窗口", Rect{110, 10, 124, 24}));
  int background = 0, clicks = 0;
  window->onBackgroundLeftDown = [&] { ++background; };
  button.onClicked = [&] { ++clicks; };
  backend.Wait(30);

  const struct {
    const char* where;
    Point at;
    int background;
  } cases[] = {
      {"the background", Point{150, 60}, 1},
      {"a picture button", Centre(button), 0},
      {"a hidden picture button", Centre(hidden), 1},
      {"a radio button", Centre(radio), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    background = 0;
    backend.Click(*window, c.at);
    backend.WaitUntil([&] { return background > 0; }, c.background > 0 ? 1000 : 200);
    EXPECT_EQ(background, c.background);
  }
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(radio.Checked());
  backend.MouseTo(*window, Point{150, 60});
}

TEST_F(ContractTest, DialogModeDisablesTheOwnerWhileTheDialogExists) {
  auto owner = backend.Open(kPlace);
  backend.Wait(30);
  ASSERT_TRUE(backend.Enabled(*owner));

  // A hidden dialog lets the call return at once.
  auto hidden = backend.Open(Rect{kLeft + 20, kTop + 20, kLeft + 120, kTop + 60}, false);
  backend.Get().RunDialog(*hidden, *owner);
  EXPECT_FALSE(backend.Enabled(*owner));
  hidden->Destroy();
  EXPECT_TRUE(backend.WaitUntil([&] { return backend.Enabled(*owner); }, 1000));

  // A visible one keeps the call waiting until it is destroyed.
  auto shown = backend.Open(Rect{kLeft + 20, kTop + 20, kLeft + 120, kTop + 60});
  bool owner_enabled_inside = true;
  bool ran = false;
  backend.Get().PostToGuiThread([&] {
    ran = true;
    owner_enabled_inside = backend.Enabled(*owner);
    shown->Destroy();
  });
  backend.Get().RunDialog(*shown, *owner);
  EXPECT_TRUE(ran) << "the call returned before the dialog was destroyed";
  EXPECT_FALSE(owner_enabled_inside);
  EXPECT_TRUE(backend.WaitUntil([&] { return backend.Enabled(*owner); }, 1000));
}

TEST_F(ContractTest, TheSessionsEndIsNeverRefusedAndReachesAWindowUnderADialog) {
  auto window = backend.Open(kPlace);
  int endings = 0;
  window->onSessionEnding = [&] { ++endings; };
  backend.Wait(30);

  // Another program refused: the question is answered yes, nothing is raised.
  EXPECT_TRUE(backend.EndSession(*window, false));
  EXPECT_EQ(endings, 0);

  // The session ends while a dialog of the program has the window disabled.
  auto dialog = backend.Open(Rect{kLeft + 20, kTop + 20, kLeft + 120, kTop + 60}, false);
  backend.Get().RunDialog(*dialog, *window);
  ASSERT_FALSE(backend.Enabled(*window));
  EXPECT_TRUE(backend.EndSession(*window, true));
  EXPECT_EQ(endings, 1);
  dialog->Destroy();
  backend.Wait(30);
}

}  // namespace
}  // namespace platform::contract
