#include "shell/program.h"

#include "engine/recorder_state.h"
#include "engine/recording.h"
#include "platform/current.h"
#include "platform/hotkeys.h"
#include "shell/hotkey_feedback.h"
#include "shell/main_window.h"
#include "shell/recovery.h"

namespace framelark {

int RunProgram() {
  platform::Platform& p = platform::Current();
  // The GIF writer is part of the program, so there is no component to load
  // and nothing here can fail before the window.
  p.EnterProgramFolder();
  InitRecorderState();
  p.RegisterExitRoutine(FreeRecorderState);
  if (!LoadMainWindow()) return -1;
  p.ShowStartWindow(*Main().form);
  p.PostToGuiThread(OfferLeftRecordings);
  const int code = p.RunMessageLoop();
  EndLeftRecordingScan();
  UnloadMainWindow();
  return code;
}

void OnMainWindowCreated() {
  RecorderState& r = Recorder();
  MainWindow& w = Main();
  r.borderColour = 255;
  w.borderColourPicker->SetColour(r.borderColour);
  // A held key is one press: holding F2 must not start and stop by itself.
  r.startHotkeyId =
      platform::RegisterGlobalHotkey(*w.form, *w.hotkeyLabel, platform::kHotkeyNoRepeat, kVkF2);
  r.pauseHotkeyId =
      platform::RegisterGlobalHotkey(*w.form, *w.hotkeyLabel, platform::kHotkeyNoRepeat, kVkF3);
  w.SetStatus(kWelcomeStatus);
}

void ShutdownRecorder() {
  RecorderState& r = Recorder();
  MainWindow& w = Main();
  // A tick may be running or waiting in pause on the capture worker: end it
  // before anything it uses is released.
  EndCaptureWorker();
  w.flashTimer->SetPeriod(0);
  w.captureTimer->SetPeriod(0);
  w.mouseCheckTimer->SetPeriod(0);
  GifRelease(r.writer);
  platform::Current().RemoveMouseHook(r.mouseHook);
  platform::UnregisterGlobalHotkey(*w.form, r.pauseHotkeyId);
  platform::UnregisterGlobalHotkey(*w.form, r.startHotkeyId);
}

void OnSessionEnding() {
  // The writer's part first: ShutdownRecorder would drop what it holds.
  LeaveRecordingForNextStart();
  ShutdownRecorder();
}

}  // namespace framelark
