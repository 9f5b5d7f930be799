// The contract tests (tests/contract) against the Win32 backend: real
// windows, the real mouse, real time.
#include "tests/contract/backend.h"
#include "tests/win32/test_support.h"

namespace platform::contract {
namespace {

namespace t = platform::win32::testing;

class Win32Backend : public Backend {
 public:
  Platform& Get() override { return t::TestPlatform(); }

  std::unique_ptr<Window> Open(const Rect& place, bool visible) override {
    WindowOptions options = t::OptionsAt(place);
    options.visible = visible;
    return t::OpenWindow(options, visible);
  }

  void MouseTo(Window& window, Point at) override {
    const Rect place = window.Place();
    t::MouseTo(place.left + at.x, place.top + at.y);
    t::Pump(20);
  }
  void LeftDown() override {
    t::LeftDown();
    t::Pump(20);
  }
  void LeftUp() override {
    t::LeftUp();
    t::Pump(20);
  }

  void Wait(int ms) override { t::Pump(ms); }
  bool WaitUntil(const std::function<bool()>& done, int ms) override {
    return t::PumpUntil(done, ms);
  }

  bool Enabled(Window& window) override { return IsWindowEnabled(t::Hwnd(window.Handle())); }
  bool EndSession(Window& window, bool ending) override {
    const HWND hwnd = t::Hwnd(window.Handle());
    const LRESULT answer = SendMessageW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    SendMessageW(hwnd, WM_ENDSESSION, ending ? TRUE : FALSE, ENDSESSION_LOGOFF);
    return answer != FALSE;
  }
};

}  // namespace

Backend& TestBackend() {
  static Win32Backend backend;
  t::MouseTo(0, 0);
  return backend;
}

}  // namespace platform::contract
