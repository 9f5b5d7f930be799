// The main window's commands: start and stop, saving, the capture modes,
// the crosshair, the border colour, the watermark and the about box; and the
// question asked before a recording would be lost on close
// (HasUnsavedRecording in engine/recording.h tells whether one would be).
#pragma once

#include <functional>
#include <string>

namespace framelark {

// The save dialog, starting with the last confirmed name, then `write` to
// the chosen file; the status line tells a cancel, a failed write (`write`
// returned false) or the save. The chosen name is kept even when the write
// fails. True when `write` succeeded. The caller holds the ModalStep.
bool SaveThroughDialog(const std::function<bool(const std::string&)>& write);

// The save dialog, then the writer's picture to the chosen file. Run by the
// save button and after the stop of a recording.
void SaveRecording();
void OnFullScreenModeClicked();
void OnWindowModeClicked();
void OnRegionModeClicked();
void OnFollowModeClicked();
void OnCrosshairPressed();
// The colour picker clicked: the colour dialog, starting at the picker's
// colour; a confirmed choice (also of the same colour) goes to the picker
// and becomes the border colour.
void OnBorderColourClicked();
void OnWatermarkClicked();
void OnAboutClicked();

// The start button and F2 while no recording runs: StartRecording; or,
// while the writer holds a recording the program stopped by itself and the
// user has not been shown its save dialog, that save dialog instead.
void OnStartClicked();
// The stop button and F2 while a recording runs: StopRecording, then the
// save dialog.
void OnStopClicked();

// Held while a command waits in a modal window of the program (a message
// box, the close question, the save dialog, the question about a left
// recording, the watermark input box, the colour dialog, the region
// overlay): a close request is refused until it is answered (see
// AllowClose), and F2 starts and stops nothing meanwhile (see
// ModalWindowOpen).
class ModalStep {
 public:
  ModalStep();
  ~ModalStep();
  ModalStep(const ModalStep&) = delete;
  ModalStep& operator=(const ModalStep&) = delete;
};

// The one answer to "is a modal window of the program open?": a ModalStep
// is held. F2 asks here.
bool ModalWindowOpen();

// Asked before MainWindow closes (close button or a close request from
// outside); false keeps the window open. With a recording that would be lost
// the user is asked first.
bool AllowClose();

}  // namespace framelark
