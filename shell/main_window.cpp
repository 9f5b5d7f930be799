#include "shell/main_window.h"

#include "engine/mouse_hook.h"
#include "engine/recording.h"
#include "platform/current.h"
#include "selection/window_picker.h"
#include "shell/commands.h"
#include "shell/hotkey_feedback.h"
#include "shell/program.h"

namespace framelark {

namespace {

using K = ControlKind;

std::unique_ptr<MainWindow> g_main;

constexpr const char* kCrosshairIdlePicture = "crosshair_idle.gif";
constexpr const char* kCrosshairRecordingPicture = "crosshair_recording.gif";

platform::Bytes Picture(const std::string& name) {
  return platform::Current().EmbeddedPicture(name);
}

platform::ControlOptions OptionsOf(const ControlRow& row) {
  platform::ControlOptions options;
  options.name = row.name;
  options.place = platform::Rect{row.left, row.top, row.left + row.width, row.top + row.height};
  options.enabled = row.enabled;
  options.visible = row.visible;
  options.checked = row.checked;
  return options;
}

platform::ButtonPictures ButtonPicturesOf(const std::string& stem) {
  platform::ButtonPictures pictures;
  pictures.normal = Picture(stem + "_normal.gif");
  pictures.hover = Picture(stem + "_hover.gif");
  pictures.disabled = Picture(stem + "_disabled.gif");
  return pictures;  // no button has a pressed picture: pressing shows the normal one
}

// Creates one control of the table and stores it in its member.
void AddControl(MainWindow& w, const ControlRow& row) {
  platform::Window& form = *w.form;
  const platform::ControlOptions options = OptionsOf(row);
  const std::string name = row.name;
  switch (row.kind) {
    case K::PictureButton: {
      platform::PictureButton& button = form.AddPictureButton(options);
      button.SetPictures(ButtonPicturesOf(row.pictures));
      if (name == "图形按钮_开始") w.startButton = &button;
      if (name == "图形按钮_停止") w.stopButton = &button;
      if (name == "图形按钮_保存") w.saveButton = &button;
      if (name == "图形按钮_关于") w.aboutButton = &button;
      if (name == "图形按钮_最小化") w.minimiseButton = &button;
      if (name == "图形按钮_关闭") w.closeButton = &button;
      break;
    }
    case K::PictureBox:
      w.crosshairBox = &form.AddPictureBox(options);
      w.crosshairBox->SetPicture(Picture(kCrosshairIdlePicture));
      break;
    case K::TransparentLabel: {
      w.statusLabel = &form.AddLabel(options);
      platform::LabelStyle style;
      style.textColour = kStatusTextColour;
      style.transparent = true;
      style.rightAligned = true;
      w.statusLabel->SetStyle(style);
      break;
    }
    case K::RadioButton: {
      platform::RadioButton& radio = form.AddRadioButton(options);
      if (name == "单选框_全屏") w.fullScreenRadio = &radio;
      if (name == "单选框_窗口") w.windowRadio = &radio;
      if (name == "单选框_区域") w.regionRadio = &radio;
      if (name == "单选框_跟踪录制") w.followRadio = &radio;
      break;
    }
    case K::CheckBox:
      w.watermarkCheckBox = &form.AddCheckBox(options);
      break;
    case K::ColourPicker:
      w.borderColourPicker = &form.AddColourPicker(options);
      break;
    case K::Canvas: {
      w.frameCanvas = &form.AddCanvas(options);
      w.frameCanvas->SetStyle(FrameCanvasStyle());
      break;
    }
    case K::Label:
      w.hotkeyLabel = &form.AddLabel(options);
      break;
  }
}

void BindHandlers(MainWindow& w) {
  w.startButton->onClicked = OnStartClicked;
  w.stopButton->onClicked = OnStopClicked;
  w.saveButton->onClicked = SaveRecording;
  w.aboutButton->onClicked = OnAboutClicked;
  w.minimiseButton->onClicked = OnMinimiseClicked;
  w.closeButton->onClicked = OnCloseClicked;
  w.crosshairBox->onLeftPressed = OnCrosshairPressed;
  w.fullScreenRadio->onClicked = OnFullScreenModeClicked;
  w.windowRadio->onClicked = OnWindowModeClicked;
  w.regionRadio->onClicked = OnRegionModeClicked;
  w.followRadio->onClicked = OnFollowModeClicked;
  w.watermarkCheckBox->onClicked = OnWatermarkClicked;
  w.borderColourPicker->onClicked = OnBorderColourClicked;
  w.captureTimer->onTick = OnCaptureTimer;
  w.flashTimer->onTick = OnFlashTimer;
  w.mouseCheckTimer->onTick = OnMouseCheckTimer;
  w.hotkeyLabel->onFeedback = OnHotkeyFeedback;

  w.form->onBackgroundLeftDown = OnMainWindowBackgroundPressed;
  w.form->onCloseRequested = [] {
    if (!AllowClose()) return false;
    ShutdownRecorder();
    return true;
  };
  w.form->onDestroying = ShutdownRecorder;
  w.form->onSessionEnding = OnSessionEnding;
}

}  // namespace

const std::vector<ControlRow>& MainWindowControls() {
  //                  name                 kind                left top   w   h  enabled visible
  //                  checked pictures
  static const std::vector<ControlRow> rows = {
      {"图形按钮_开始", K::PictureButton, 74, 75, 61, 27, true, true, false, "start"},
      {"图形按钮_停止", K::PictureButton, 138, 75, 61, 27, false, true, false, "stop"},
      {"图形按钮_保存", K::PictureButton, 201, 75, 61, 27, false, true, false, "save"},
      {"图形按钮_关于", K::PictureButton, 265, 75, 61, 27, true, true, false, "about"},
      {"图形按钮_最小化", K::PictureButton, 286, 8, 15, 15, true, true, false, "minimise"},
      {"图形按钮_关闭", K::PictureButton, 306, 8, 15, 15, true, true, false, "close"},
      {"图片框_准心", K::PictureBox, 16, 75, 52, 52, true, true, false, nullptr},
      {"标签_信息提示", K::TransparentLabel, 75, 114, 249, 12, true, true, false, nullptr},
      {"单选框_全屏", K::RadioButton, 8, 139, 12, 12, true, true, true, nullptr},
      {"单选框_窗口", K::RadioButton, 75, 139, 12, 12, true, true, false, nullptr},
      {"单选框_区域", K::RadioButton, 143, 139, 12, 12, true, true, false, nullptr},
      {"单选框_跟踪录制", K::RadioButton, 212, 140, 12, 12, true, true, false, nullptr},
      {"选择框_水印", K::CheckBox, 282, 139, 12, 12, true, true, false, nullptr},
      {"颜色选择器_边框颜色", K::ColourPicker, 236, 7, 35, 16, true, true, false, nullptr},
      // Hidden under the crosshair box; StartRecording gives it the frame size.
      {"画板_截图中转", K::Canvas, 16, 75, 50, 50, true, false, false, nullptr},
      {"标签", K::Label, 30, 92, 24, 24, true, false, false, nullptr},
  };
  return rows;
}

const std::vector<const char*>& MainWindowTimers() {
  static const std::vector<const char*> timers = {"时钟_截图", "时钟_闪烁", "时钟_检测鼠标"};
  return timers;
}

bool LoadMainWindow() {
  platform::Platform& p = platform::Current();
  const platform::Size screen = p.ScreenSize();

  platform::WindowOptions options;
  options.title = kMainWindowTitle;
  options.size = platform::Size{kMainWindowWidth, kMainWindowHeight};
  // Centred by integer division: on a screen narrower than the window the
  // left edge is negative.
  options.position = platform::Point{(screen.width - kMainWindowWidth) / 2,
                                     (screen.height - kMainWindowHeight) / 2};
  options.frameless = true;
  options.topmost = false;
  options.taskbar = true;
  options.visible = true;
  options.backColour = 0;  // black under the skin
  options.icon = Picture("framelark.ico");

  auto w = std::make_unique<MainWindow>();
  w->form = p.NewWindow(options);
  if (!w->form) return false;
  w->form->SetBackgroundPicture(Picture("skin.gif"));
  for (const ControlRow& row : MainWindowControls()) AddControl(*w, row);
  w->captureTimer = &w->form->AddTimer("时钟_截图");
  w->flashTimer = &w->form->AddTimer("时钟_闪烁");
  w->mouseCheckTimer = &w->form->AddTimer("时钟_检测鼠标");

  w->saveDialog.options.title = "保存录象图片";
  w->saveDialog.options.filterName = "GIF图片(*.gif)";
  w->saveDialog.options.filterPattern = "*.gif";
  w->saveDialog.options.defaultExtension = "gif";

  g_main = std::move(w);
  AttachRecorderWindow(g_main.get());
  BindHandlers(*g_main);
  OnMainWindowCreated();
  return true;
}

void UnloadMainWindow() {
  if (AttachedRecorderWindow() == g_main.get()) AttachRecorderWindow(nullptr);
  g_main.reset();
}

MainWindow& Main() { return *g_main; }

bool MainWindowExists() { return g_main != nullptr; }

CaptureMode MainWindow::Mode() const {
  if (windowRadio->Checked()) return CaptureMode::Window;
  if (regionRadio->Checked()) return CaptureMode::Region;
  if (followRadio->Checked()) return CaptureMode::Follow;
  return CaptureMode::FullScreen;
}

void MainWindow::ShowRecording(bool recording) {
  // The controls a recording locks, in the order they are locked and
  // unlocked.
  const bool idle = !recording;
  startButton->SetEnabled(idle);
  saveButton->SetEnabled(idle);
  fullScreenRadio->SetEnabled(idle);
  regionRadio->SetEnabled(idle);
  windowRadio->SetEnabled(idle);
  watermarkCheckBox->SetEnabled(idle);
  followRadio->SetEnabled(idle);
  stopButton->SetEnabled(recording);
  crosshairBox->SetPicture(Picture(recording ? kCrosshairRecordingPicture : kCrosshairIdlePicture));
}

void OnMainWindowBackgroundPressed() { Main().form->BeginDrag(); }

void OnMinimiseClicked() { Main().form->SetState(platform::WindowState::Minimised); }

void OnCloseClicked() {
  if (!AllowClose()) return;
  Main().form->Destroy();
}

}  // namespace framelark
