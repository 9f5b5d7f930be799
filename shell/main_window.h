// MainWindow: the one window the user works with between recordings. A
// fixed-size, frameless, skinned window with picture buttons, the mode radio
// buttons, the watermark box, the colour picker, the crosshair box and the
// status line, plus invisible parts other subsystems use: three timers, the
// frame canvas, the hot-key receiver and the save dialog's settings.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/recorder_window.h"
#include "platform/platform.h"

namespace framelark {

inline constexpr const char* kMainWindowTitle = "[Quellor] Framelark";
inline constexpr int kMainWindowWidth = 332;
inline constexpr int kMainWindowHeight = 167;

enum class ControlKind {
  PictureButton,
  PictureBox,
  TransparentLabel,
  RadioButton,
  CheckBox,
  ColourPicker,
  Canvas,
  Label,
};

// One row of the control table: what the window builder creates and what
// the tests check.
struct ControlRow {
  const char* name;
  ControlKind kind;
  int left, top, width, height;
  bool enabled;
  bool visible;
  bool checked;
  // Picture buttons: the file-name stem of their pictures ("start" gives
  // start_normal.gif, start_hover.gif, start_disabled.gif when present).
  const char* pictures;
};

const std::vector<ControlRow>& MainWindowControls();
// The three timers, all stopped at start.
const std::vector<const char*>& MainWindowTimers();

// The status line's colour: a dark gold.
inline constexpr platform::Colour kStatusTextColour = 0xC6D8D;

// The save dialog: its settings and the path the user chose last
// (offered again at the next opening).
struct SaveDialog {
  platform::SaveDialogOptions options;
  std::string fileName;
};

// The window the recorder works under: it reads the mode and watermark
// choices here and has the window show what a recording changes.
struct MainWindow final : RecorderWindow {
  std::unique_ptr<platform::Window> form;

  platform::PictureButton* startButton = nullptr;
  platform::PictureButton* stopButton = nullptr;
  platform::PictureButton* saveButton = nullptr;
  platform::PictureButton* aboutButton = nullptr;
  platform::PictureButton* minimiseButton = nullptr;
  platform::PictureButton* closeButton = nullptr;
  platform::PictureBox* crosshairBox = nullptr;
  platform::Label* statusLabel = nullptr;
  platform::RadioButton* fullScreenRadio = nullptr;
  platform::RadioButton* windowRadio = nullptr;
  platform::RadioButton* regionRadio = nullptr;
  platform::RadioButton* followRadio = nullptr;
  platform::CheckBox* watermarkCheckBox = nullptr;
  platform::ColourPicker* borderColourPicker = nullptr;
  platform::Timer* captureTimer = nullptr;
  platform::Timer* flashTimer = nullptr;
  platform::Timer* mouseCheckTimer = nullptr;
  platform::Canvas* frameCanvas = nullptr;
  platform::Label* hotkeyLabel = nullptr;
  SaveDialog saveDialog;

  // Writes the status line; every write replaces the whole text.
  void SetStatus(const std::string& text) const { statusLabel->SetText(text); }

  // RecorderWindow
  CaptureMode Mode() const override;
  bool WatermarkChecked() const override { return watermarkCheckBox->Checked(); }
  void ShowStatus(const std::string& text) override { SetStatus(text); }
  void ShowRecording(bool recording) override;
  platform::Timer& CaptureTimer() override { return *captureTimer; }
  platform::Canvas& FrameCanvas() override { return *frameCanvas; }
};

// Creates MainWindow with its controls and pictures, binds every event to its
// handler and runs the created event. The window is not shown yet.
// Returns false when the window could not be created.
bool LoadMainWindow();
// Drops the window object once the message loop has ended.
void UnloadMainWindow();
// The main window between LoadMainWindow and UnloadMainWindow.
MainWindow& Main();
bool MainWindowExists();

// The window's own handlers.
void OnMainWindowBackgroundPressed();  // drag by the background
void OnMinimiseClicked();
void OnCloseClicked();

}  // namespace framelark
