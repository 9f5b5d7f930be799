// The writer's frame count is read by the GUI thread (the status line, the
// save button) while the capture worker adds frames. Run under
// ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "gif/frame_store.h"
#include "gif/gif_writer.h"

namespace framelark::testing {
namespace {

TEST(WriterFrameCountTest, TheGuiThreadReadsTheCountWhileTheWorkerAddsFrames) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("framelark-count-" + std::to_string(reinterpret_cast<std::uintptr_t>(&folder)));
  ScopedStoreSettings settings({folder.u8string(), 2000});
  constexpr int kFrames = 40;
  GifMaker maker;
  AnimationInfo info;
  info.SetWidth(32);
  info.SetHeight(24);
  GifBegin(maker, info);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < kFrames; ++i) {
      GifAddFrame(maker, FrameInfo(), PixelImage(32, 24, 0x010203u * static_cast<unsigned>(i)));
    }
    done.store(true);
  });
  int seen = 0;
  bool went_back = false;
  while (!done.load()) {
    const int count = maker.FrameCount();
    went_back = went_back || count < seen;
    seen = count;
  }
  worker.join();
  EXPECT_FALSE(went_back);
  EXPECT_EQ(maker.FrameCount(), kFrames);
  EXPECT_FALSE(maker.StoreFailed());
  GifRelease(maker);
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}

}  // namespace
}  // namespace framelark::testing
