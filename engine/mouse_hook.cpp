#include "engine/mouse_hook.h"

#include "engine/recorder_state.h"
#include "platform/current.h"

namespace framelark {

namespace {
constexpr std::uintptr_t kLeftButtonDown = 0x0201;
constexpr std::uintptr_t kLeftButtonUp = 0x0202;
constexpr std::uintptr_t kLeftButtonDoubleClick = 0x0203;
constexpr std::uintptr_t kRightButtonDown = 0x0204;
constexpr std::uintptr_t kRightButtonUp = 0x0205;
constexpr std::uintptr_t kRightButtonDoubleClick = 0x0206;
}  // namespace

std::intptr_t MouseHookProc(int code, std::uintptr_t message, std::intptr_t details) {
  RecorderState& r = Recorder();
  // Each code is stored in one write: the capture worker may take it at any
  // moment and must never see a press half-counted.
  switch (message) {
    case kLeftButtonDown:
      r.leftButtonDown = true;
      r.clickCode.store(r.rightButtonDown ? 3 : 1);
      break;
    case kLeftButtonUp:
      r.leftButtonDown = false;
      break;
    case kLeftButtonDoubleClick:
      r.clickCode.store(4);
      break;
    case kRightButtonDown:
      r.rightButtonDown = true;
      r.clickCode.store(r.leftButtonDown ? 3 : 2);
      break;
    case kRightButtonUp:
      r.rightButtonDown = false;
      break;
    case kRightButtonDoubleClick:
      r.clickCode.store(5);
      break;
    default:  // moves, the wheel, the middle and extra buttons
      break;
  }
  return platform::Current().CallNextHook(r.mouseHook, code, message, details);
}

// The mouse-check timer is never started: the button flags change through
// the hook alone. Were it started, it would forget a button whose release the
// hook missed.
void OnMouseCheckTimer() {
  Recorder().leftButtonDown = false;
  Recorder().rightButtonDown = false;
}

}  // namespace framelark
