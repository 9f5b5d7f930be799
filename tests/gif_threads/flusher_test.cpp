// The recording file's flusher puts what was appended on the disk while
// appends go on from another thread, and stops when the store lets go of
// the file. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "gif/file_io.h"
#include "gif/frame_store.h"

namespace framelark {
namespace {

using namespace std::chrono_literals;

TEST(FlusherTest, AppendsGoOnWhileTheFlusherSyncsAndLeaveStopsIt) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("framelark-flusher-" + std::to_string(reinterpret_cast<std::uintptr_t>(&folder)));
  std::vector<std::uint8_t> appended;
  {
    const ScopedStoreSettings settings({folder.u8string(), 1});
    const ScopedFileFaults counted{FileFaults{}};
    FrameStore store;
    const auto end = std::chrono::steady_clock::now() + 10s;
    for (int i = 0; counted.flushes() < 3 && std::chrono::steady_clock::now() < end; ++i) {
      const std::vector<std::uint8_t> bytes(64, static_cast<std::uint8_t>(i));
      ASSERT_TRUE(store.Append(bytes));
      appended.insert(appended.end(), bytes.begin(), bytes.end());
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_GE(counted.flushes(), 3) << "the flusher synced while appends went on";
    ASSERT_TRUE(store.UsesFile());
    store.Leave();  // the flusher ends; the file stays for the next start
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry);
  ASSERT_EQ(files.size(), 1u);
  std::ifstream in(files[0], std::ios::binary);
  const std::vector<std::uint8_t> stored{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
  in.close();
  EXPECT_EQ(stored, appended);
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}

}  // namespace
}  // namespace framelark
