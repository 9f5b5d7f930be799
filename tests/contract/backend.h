// What the contract tests need of a backend besides the platform itself:
// windows on the screen, the mouse as the user moves it, and time passing.
// tests/platform/fake_backend.cpp drives the fake backend natively;
// tests/win32/contract_backend.cpp drives the Win32 backend under Wine.
#pragma once

#include <functional>
#include <memory>

#include "platform/platform.h"

namespace platform::contract {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual Platform& Get() = 0;
  // A frameless window without task-bar button at `place` (screen pixels),
  // shown when `visible`.
  virtual std::unique_ptr<Window> Open(const Rect& place, bool visible = true) = 0;
  // The mouse moved onto a point of `window` (client pixels), then its left
  // button, as the user does it.
  virtual void MouseTo(Window& window, Point at) = 0;
  virtual void LeftDown() = 0;
  virtual void LeftUp() = 0;
  void Click(Window& window, Point at) {
    MouseTo(window, at);
    LeftDown();
    LeftUp();
  }
  // Events go on for `ms` milliseconds.
  virtual void Wait(int ms) = 0;
  // Events go on until `done` holds, at most `ms` milliseconds; whether it holds.
  virtual bool WaitUntil(const std::function<bool()>& done, int ms) = 0;
  // Whether the window takes input.
  virtual bool Enabled(Window& window) = 0;
  // The system asks `window` whether the session may end, then ends it
  // (`ending`) or calls it off because another program refused. Returns the
  // window's answer to the question.
  virtual bool EndSession(Window& window, bool ending) = 0;
};

// The backend of the test program.
Backend& TestBackend();

}  // namespace platform::contract
