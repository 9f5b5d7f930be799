// The contract tests (tests/contract) against the fake backend: its own
// input calls stand in for the mouse, its clock for time.
#include <memory>

#include "platform/current.h"
#include "platform/fake/fake_platform.h"
#include "tests/contract/backend.h"

namespace platform::contract {
namespace {

using fake::FakePictureButton;
using fake::FakeWindow;

class FakeBackend : public Backend {
 public:
  FakeBackend() { SetCurrent(&platform_); }
  ~FakeBackend() override { SetCurrent(nullptr); }

  Platform& Get() override { return platform_; }

  std::unique_ptr<Window> Open(const Rect& place, bool visible) override {
    WindowOptions options;
    options.title = "contract";
    options.position = Point{place.left, place.top};
    options.size = Size{place.Width(), place.Height()};
    options.taskbar = false;
    options.visible = visible;
    auto window = platform_.NewWindow(options);
    window->SetVisible(visible);
    return window;
  }

  // The buttons under the mouse show it; a pressed one keeps the mouse.
  void MouseTo(Window& window, Point at) override {
    window_ = &static_cast<FakeWindow&>(window);
    at_ = at;
    for (const auto& control : window_->Controls()) {
      if (auto* button = dynamic_cast<FakePictureButton*>(control.get())) {
        button->SetHover(Covers(*button));
      }
    }
  }

  void LeftDown() override {
    if (window_ == nullptr) return;
    for (const auto& control : window_->Controls()) {
      auto* button = dynamic_cast<FakePictureButton*>(control.get());
      if (button != nullptr && Covers(*button)) {
        button->Press();
        pressed_ = button;
        return;
      }
    }
    window_->PressBackground(at_.x, at_.y);
  }

  void LeftUp() override {
    if (pressed_ == nullptr) return;
    pressed_->Release(Covers(*pressed_));
    pressed_ = nullptr;
    platform_.RunPending();
  }

  void Wait(int ms) override { platform_.AdvanceClock(ms); }

  bool WaitUntil(const std::function<bool()>& done, int ms) override {
    for (int waited = 0; !done() && waited < ms; waited += 10) platform_.AdvanceClock(10);
    return done();
  }

  bool Enabled(Window& window) override { return static_cast<FakeWindow&>(window).Enabled(); }
  // The fake's windows always answer yes; a session called off reaches no
  // window.
  bool EndSession(Window& /*window*/, bool ending) override {
    if (ending) platform_.EndSession();
    return true;
  }

 private:
  bool Covers(const Control& control) const {
    return control.Visible() && control.Place().Contains(at_);
  }

  fake::FakePlatform platform_;
  FakeWindow* window_ = nullptr;
  Point at_{};
  FakePictureButton* pressed_ = nullptr;
};

}  // namespace

// A fresh fake for every test.
Backend& TestBackend() {
  static std::unique_ptr<FakeBackend> backend;
  backend.reset();
  backend = std::make_unique<FakeBackend>();
  return *backend;
}

}  // namespace platform::contract
