#include "shell/recovery.h"

#include <string>

#include "gif/recovery.h"
#include "platform/current.h"
#include "shell/commands.h"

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
    SaveThroughDialog([&left](const std::string& name) {
      if (!left.SaveTo(name)) return false;
      left.Delete();
      return true;
    });
  }
}

}  // namespace framelark
