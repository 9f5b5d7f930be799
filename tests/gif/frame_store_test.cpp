// The frame store: each append lands right after what is stored, whatever a
// failed write before it left in the file; the stored bytes survive a full
// disk and a failed copy.
#include "gif/frame_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gif/file_io.h"
#include "tests/gif/gif_test_support.h"

namespace framelark {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Frame(char letter, std::size_t size) {
  return Bytes(size, static_cast<std::uint8_t>(letter));
}

// What CopyTo writes, or "copy failed".
std::string Copied(FrameStore& store) {
  testing::ScratchFolder folder;
  std::FILE* out = std::fopen(folder.File("copy").c_str(), "wb");
  const bool ok = store.CopyTo(out);
  std::fclose(out);
  if (!ok) return "copy failed";
  const Bytes bytes = testing::ReadFileBytes(folder.File("copy"));
  return std::string(bytes.begin(), bytes.end());
}

TEST(FrameStoreTest, AFailedAppendLeavesNothingOfItsBytes) {
  const struct {
    const char* name;
    std::size_t partial;  // bytes of the failed frame that reached the file
    bool disk_stays_full;
  } cases[] = {
      {"nothing written", 0, false},
      {"part written", 300, false},
      {"all but one byte written", 999, false},
      {"part written, the disk stays full", 300, true},
  };
  for (const auto& c : cases) {
    FrameStore store;
    ASSERT_TRUE(store.Append(Frame('a', 500)));
    {
      ScopedFileFaults full({1, c.partial, c.disk_stays_full, false, false, {}});
      EXPECT_FALSE(store.Append(Frame('b', 1000))) << c.name;
      EXPECT_EQ(store.Append(Frame('c', 10)), !c.disk_stays_full) << c.name;
    }
    EXPECT_TRUE(store.UsesFile()) << c.name;
    const std::string stored =
        c.disk_stays_full ? std::string(500, 'a') : std::string(500, 'a') + std::string(10, 'c');
    EXPECT_EQ(store.size(), stored.size()) << c.name;
    // Room again: the next frame follows the stored ones directly.
    ASSERT_TRUE(store.Append(Frame('d', 20))) << c.name;
    EXPECT_EQ(Copied(store), stored + std::string(20, 'd')) << c.name;
  }
}

TEST(FrameStoreTest, AFailedCopyKeepsTheStoredBytesForTheNextOne) {
  FrameStore store;
  // More than one piece of the copy.
  ASSERT_TRUE(store.Append(Frame('a', 100000)));
  ASSERT_TRUE(store.Append(Frame('b', 50000)));
  for (int failing = 1; failing <= 3; ++failing) {
    ScopedFileFaults inject({failing, 7, false, false, false, {}});
    EXPECT_EQ(Copied(store), "copy failed") << failing;
  }
  EXPECT_EQ(Copied(store), std::string(100000, 'a') + std::string(50000, 'b'));
  ASSERT_TRUE(store.Append(Frame('c', 3)));
  EXPECT_EQ(store.size(), 150003u);
}

TEST(FrameStoreTest, FramesStayInMemoryWhenNoTemporaryFileCanBeMade) {
  const char* saved = std::getenv("TMPDIR");
  const std::string old = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", "/nonexistent/framelark-no-temp", 1);
  FrameStore store;
  EXPECT_TRUE(store.Append(Frame('a', 40)));
  EXPECT_TRUE(store.Append(Frame('b', 2)));
  EXPECT_FALSE(store.UsesFile());
  if (saved != nullptr) {
    ::setenv("TMPDIR", old.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_EQ(Copied(store), std::string(40, 'a') + "bb");
  store.Clear();
  EXPECT_EQ(store.size(), 0u);
  EXPECT_EQ(Copied(store), "");
}

}  // namespace
}  // namespace framelark
