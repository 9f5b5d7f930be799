// A fixture that runs the whole program on the fake backend: start-up, the
// main window with its handlers, and shutdown when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/recorder_state.h"
#include "engine/recording.h"
#include "platform/current.h"
#include "platform/fake/fake_platform.h"
#include "platform/hotkeys.h"
#include "shell/commands.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "tests/support/test_folder.h"

namespace framelark::testing {

using platform::fake::FakePlatform;
using platform::fake::FakeWindow;

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetCurrent(&fake);
    recordings_ = recording_folder_.emplace().Path();
    platform::ResetHotkeyServiceForTests();
    ResetSaveTrackingForTests();
  }

  void TearDown() override {
    if (MainWindowExists()) {
      if (Main().form->Loaded()) {
        Main().form->Destroy();
        fake.RunPending();
      }
      UnloadMainWindow();
    }
    if (RecorderExists()) FreeRecorderState();
    platform::SetCurrent(nullptr);
    recording_folder_.reset();
  }

  // The start-up routine up to the message loop, as RunProgram does it.
  void StartProgram() {
    fake.EnterProgramFolder();
    InitRecorderState();
    fake.RegisterExitRoutine(FreeRecorderState);
    ASSERT_TRUE(LoadMainWindow());
    fake.ShowStartWindow(*Main().form);
  }

  FakeWindow& Form() { return static_cast<FakeWindow&>(*Main().form); }

  template <typename T>
  T& Control(const std::string& name) {
    return Form().Get<T>(name);
  }

  int CountCalls(const std::string& call) const {
    return static_cast<int>(std::count(fake.Calls().begin(), fake.Calls().end(), call));
  }

  FakePlatform fake;
  // Where this test's recording files go.
  std::string recordings_;

 private:
  std::optional<TestRecordingFolder> recording_folder_;
};

}  // namespace framelark::testing
