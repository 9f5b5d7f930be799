#include "shell/commands.h"

#include <functional>
#include <string>

#include "engine/recorder_state.h"
#include "engine/recording.h"
#include "gif/gif_writer.h"
#include "platform/current.h"
#include "selection/overlay.h"
#include "selection/window_picker.h"
#include "shell/about_text.h"
#include "shell/main_window.h"
#include "shell/status_texts.h"

namespace framelark {

namespace {

constexpr int kFlashPeriodMs = 300;

constexpr const char* kWatermarkCaption = "输入：";
constexpr const char* kWatermarkPrompt = "请输入水印文字信息,将在录像中随机颜色、位置出现！";
constexpr const char* kWatermarkInitialText = "请输入水印文字";

constexpr const char* kQuitUnsavedQuestion = "录制文件未保存,确定要退出吗？";

// How many of the commands wait in a modal dialog right now. A close request
// may still reach MainWindow meanwhile (the task bar); closing under a
// dialog would take the window away from the command waiting for the
// answer, so it is refused until the dialog is answered.
int g_modal_depth = 0;

// A mode radio button writes its hint when it is the checked one after the
// click; clicking the checked one again writes it again.
void ShowModeHint(const platform::RadioButton* radio, const char* hint) {
  if (radio->Checked()) Main().SetStatus(hint);
}

}  // namespace

ModalStep::ModalStep() { ++g_modal_depth; }
ModalStep::~ModalStep() { --g_modal_depth; }

bool SaveThroughDialog(const std::function<bool(const std::string&)>& write) {
  MainWindow& w = Main();
  // The name field starts with the last confirmed path; a cancelled dialog
  // leaves that path as it was.
  std::string path = w.saveDialog.fileName;
  if (!platform::Current().SaveFileDialog(w.saveDialog.options, &path)) {
    w.SetStatus(kStatusNotSaved);
    return false;
  }
  w.saveDialog.fileName = path;
  if (!write(path)) {
    w.SetStatus(kStatusSaveFailed);
    return false;
  }
  w.SetStatus(kStatusSaved);
  return true;
}

void SaveRecording() {
  const ModalStep modal;
  MarkSaveOffered();
  SaveThroughDialog([](const std::string& path) {
    // A failed write leaves the picture in the writer: the save button,
    // enabled after a stop, can write it elsewhere.
    if (!GifSave(Recorder().writer, path)) return false;
    MarkRecordingSaved();
    return true;
  });
}

void OnFullScreenModeClicked() { ShowModeHint(Main().fullScreenRadio, kStatusFullScreenMode); }
void OnWindowModeClicked() { ShowModeHint(Main().windowRadio, kStatusPickWindow); }
void OnRegionModeClicked() { ShowModeHint(Main().regionRadio, kStatusPickRegion); }
void OnFollowModeClicked() { ShowModeHint(Main().followRadio, kStatusPickRegion); }

void OnCrosshairPressed() {
  const ModalStep modal;
  MainWindow& w = Main();
  // 1. Region and follow modes: the overlay keeps this call until the user
  //    has confirmed the region.
  if (w.regionRadio->Checked() || w.followRadio->Checked()) {
    OpenOverlayWindow(*w.form);
    w.SetStatus(kStatusReadyToRecord);
  }
  // 2. Window mode: the outline starts hidden, so the picker returns at once
  //    and the hint shows while the user is still pointing at windows.
  if (w.windowRadio->Checked()) {
    w.flashTimer->SetPeriod(kFlashPeriodMs);
    OpenOutlineWindow(*w.form, [] {
      if (MainWindowExists()) Main().flashTimer->SetPeriod(0);
    });
    w.SetStatus(kStatusReadyToRecord);
  }
  // 3. Full-screen mode needs no target: nothing to do.
}

void OnBorderColourClicked() {
  const ModalStep modal;
  platform::ColourPicker& picker = *Main().borderColourPicker;
  platform::Colour colour = picker.GetColour();
  if (!platform::Current().ChooseColour(&colour)) return;
  picker.SetColour(colour);
  Recorder().borderColour = colour;
}

void OnWatermarkClicked() {
  MainWindow& w = Main();
  RecorderState& r = Recorder();
  // Unchecking keeps the text; no watermark is drawn while the box is off.
  if (!w.watermarkCheckBox->Checked()) return;
  const ModalStep modal;
  platform::InputBoxOptions options;
  options.caption = kWatermarkCaption;
  options.prompt = kWatermarkPrompt;
  options.initialText = kWatermarkInitialText;
  std::string text = r.watermarkText.Get();
  if (platform::Current().InputBox(options, &text)) {
    r.watermarkText.Set(text);  // as typed: the untouched initial text, or empty
  } else {
    w.watermarkCheckBox->SetChecked(false);
    r.watermarkText.Set("");
  }
}

void OnAboutClicked() {
  const ModalStep modal;
  platform::Current().ShowMessage(AboutText());
}

void OnStartClicked() {
  // The full-disk stop opened no save dialog. A start would reset the writer
  // and drop that recording without the user ever being asked; F2 right
  // after such a stop most likely meant "stop". So this start opens the save
  // dialog the stop did not, and starts nothing. Once the user has seen the
  // dialog (saved, cancelled or failed), the next start starts over as after
  // any stop.
  if (RecordingAwaitsSaveOffer()) {
    SaveRecording();
    return;
  }
  const ModalStep modal;  // a refused start shows its message box
  StartRecording();
}

void OnStopClicked() {
  StopRecording();
  SaveRecording();
}

bool ModalWindowOpen() { return g_modal_depth > 0; }

bool AllowClose() {
  if (ModalWindowOpen()) return false;
  if (!HasUnsavedRecording()) return true;
  // Asked once per close; No leaves the window and the recording as they are.
  const ModalStep modal;
  return platform::Current().AskYesNo(kQuitUnsavedQuestion);
}

}  // namespace framelark
