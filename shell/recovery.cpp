#include "shell/recovery.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "gif/recovery.h"
#include "platform/current.h"
#include "shell/commands.h"

namespace framelark {

namespace {

using LeftRecordings = std::vector<std::shared_ptr<LeftRecording>>;

// The thread that reads the files, and its request to stop early. Started
// and joined on the GUI thread.
std::unique_ptr<platform::Thread> g_scan;
std::atomic<bool> g_scan_stop{false};

// Runs on the scan thread: the files to ask about, open and locked. A file
// that cannot be read for any reason is left for the next start.
LeftRecordings FindLeftRecordings() {
  LeftRecordings found;
  for (const std::string& path : FindRecordingFiles()) {
    if (g_scan_stop.load()) break;
    try {
      auto left = std::make_shared<LeftRecording>();
      // A file that cannot be opened belongs to a copy of the program that
      // runs now.
      if (!left->Open(path)) continue;
      if (left->frames() == 0 || left->saved()) {
        left->Delete();
        continue;
      }
      found.push_back(std::move(left));
    } catch (const std::exception&) {
    }
  }
  return found;
}

void AskAbout(const LeftRecordings& found) {
  platform::Platform& p = platform::Current();
  for (const std::shared_ptr<LeftRecording>& left : found) {
    const ModalStep modal;
    if (!p.AskYesNo(kLeftRecordingQuestion)) {
      left->Delete();
      continue;
    }
    SaveThroughDialog([&left](const std::string& name) {
      if (!left->SaveTo(name)) return false;
      left->Delete();
      return true;
    });
  }
}

}  // namespace

void OfferLeftRecordings() {
  EndLeftRecordingScan();
  g_scan_stop.store(false);
  platform::Platform& p = platform::Current();
  // With no thread to be had, the files are read here on the GUI thread.
  g_scan = platform::StartThreadOrRunHere(p, [&p] {
    auto found = std::make_shared<LeftRecordings>(FindLeftRecordings());
    if (g_scan_stop.load()) return;
    p.PostToGuiThread([found] {
      EndLeftRecordingScan();
      AskAbout(*found);
    });
  });
}

void EndLeftRecordingScan() {
  if (!g_scan) return;
  g_scan_stop.store(true);
  g_scan->Join();
  g_scan.reset();
}

}  // namespace framelark
