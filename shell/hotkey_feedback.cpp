#include "shell/hotkey_feedback.h"

#include "engine/recorder_state.h"
#include "engine/recording.h"
#include "shell/commands.h"

namespace framelark {

void OnHotkeyFeedback(int id, int /*extra: always 0*/) {
  RecorderState& r = Recorder();
  // A key another program holds was stored as id 0: it never reaches here
  // with a real id, and a stray 0 must not look like it.
  if (id == 0) return;
  if (id == r.startHotkeyId) {
    // The hot keys stay alive under the program's modal windows. A start
    // there would reset the writer under a save dialog waiting to save the
    // recording the user just stopped, open one more refused-start box
    // under the last, or start a recording that a Yes to the close question
    // then drops; a stop would open a save dialog over the other window.
    if (ModalWindowOpen()) return;
    if (IsRecording()) {
      OnStopClicked();
    } else {
      OnStartClicked();
    }
  } else if (id == r.pauseHotkeyId) {
    r.paused.Set(r.paused.Get() == 1 ? 0 : 1);
  }
}

}  // namespace framelark
