#include "shell/recovery.h"

#include <string>

#include "gif/recovery.h"
#include "platform/current.h"
#include "shell/commands.h"
#include "shell/main_window.h"
#include "shell/status_texts.h"

namespace framelark {

void OfferLeftRecordings() {
  platform::Platform& p = platform::Current();
  for (const std::string& path : FindRecordingFiles()) {
    LeftRecording left;
    // A file that cannot be opened belongs to a copy of the program that
    // runs now.
    if (!left.Open(path)) continue;
    if (left.frames() == 0) {
      left.Delete();
      continue;
    }
    const ModalStep modal;
    const SavingStep saving;
    if (!p.AskYesNo(kLeftRecordingQuestion)) {
      left.Delete();
      continue;
    }
    MainWindow& w = Main();
    std::string name = w.saveDialog.fileName;
    if (!p.SaveFileDialog(w.saveDialog.options, &name)) {
      w.SetStatus(kStatusNotSaved);
      continue;
    }
    w.saveDialog.fileName = name;
    if (!left.SaveTo(name)) {
      w.SetStatus(kStatusSaveFailed);
      continue;
    }
    left.Delete();
    w.SetStatus(kStatusSaved);
  }
}

}  // namespace framelark
