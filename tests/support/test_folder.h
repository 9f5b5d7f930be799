// Folders of the running test's own, so that tests here or in other
// processes never share files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "gif/frame_store.h"

namespace framelark::testing {

// A folder in the test temporary folder named after PREFIX, the process and
// the running test. Whatever an earlier run left there is removed first; the
// folder is made at once when `make` says so (else whoever needs it makes
// it), and removed with everything in it at the end.
class TestFolder {
 public:
  explicit TestFolder(const std::string& prefix, bool make = true)
      : path_(::testing::TempDir() + prefix + "_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    std::filesystem::remove_all(path_);
    if (make) std::filesystem::create_directories(path_);
  }
  ~TestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// While it lives, recording files go to a folder of the test's own instead
// of the user's temporary folder: recording files of other tests are none
// of this one's business.
class TestRecordingFolder {
 public:
  TestRecordingFolder() : settings_(StoreSettings{folder_.Path(), 2000}) {}

  const std::string& Path() const { return folder_.Path(); }

 private:
  // Made by the first recording file.
  TestFolder folder_{"framelark_recordings", false};
  ScopedStoreSettings settings_;
};

}  // namespace framelark::testing
