// The file layer under the save and the frame store: a file is replaced as
// a whole or not at all, through a short-named file beside it, also on long
// paths of Chinese names; temporary files leave no name behind.
#include "gif/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/gif/gif_test_support.h"

namespace framelark {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().u8string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Contents(const fs::path& path) {
  const auto bytes = testing::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

bool WriteText(std::FILE* file, const std::string& text) {
  return WriteBytes(file, text.data(), text.size());
}

// `count` copies of "文" (three bytes in UTF-8, one character).
std::string ChineseName(int count) {
  std::string name;
  for (int i = 0; i < count; ++i) name += "\xE6\x96\x87";
  return name;
}

TEST(FileIoTest, NewFileHasAShortNameOfItsOwnInTheTargetsFolder) {
  ScratchFolder folder;
  const std::string target = std::string(120, 'n') + ".gif";
  std::vector<std::string> seen_while_writing;
  ASSERT_TRUE(WriteFileAtomically(folder.File(target), [&](std::FILE* out) {
    seen_while_writing = Names(folder.path());
    return WriteText(out, "picture");
  }));
  ASSERT_EQ(seen_while_writing.size(), 1u);
  const std::string temp = seen_while_writing[0];
  EXPECT_LE(temp.size(), 16u) << temp;
  EXPECT_EQ(temp.find("nnnn"), std::string::npos) << temp;
  EXPECT_EQ(Names(folder.path()), std::vector<std::string>{target});
  EXPECT_EQ(Contents(folder.path() / target), "picture");
}

TEST(FileIoTest, EveryFailureLeavesTheOldFileAndNoOtherBehind) {
  ScratchFolder folder;
  const std::string target = folder.File("old.gif");
  testing::WriteFileBytes(target, "saved before");
  const auto write_three = [](std::FILE* out) {
    return WriteText(out, "one") && WriteText(out, "two") && WriteText(out, "three");
  };
  const struct {
    const char* name;
    FileFaults faults;
    bool writer_says_no;
  } cases[] = {
      {"first write", {1, 0, false, false, false, {}}, false},
      {"second write, part of it written", {2, 2, false, false, false, {}}, false},
      {"last write, the disk full from then on", {3, 4, true, false, false, {}}, false},
      {"flush to the disk", {0, 0, false, true, false, {}}, false},
      {"rename", {0, 0, false, false, true, {}}, false},
      {"the writer gives up", {}, true},
  };
  for (const auto& c : cases) {
    ScopedFileFaults inject(c.faults);
    EXPECT_FALSE(WriteFileAtomically(target, [&](std::FILE* out) {
      return write_three(out) && !c.writer_says_no;
    })) << c.name;
    EXPECT_EQ(Contents(target), "saved before") << c.name;
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"old.gif"}) << c.name;
  }
  EXPECT_THROW(
      WriteFileAtomically(target, [](std::FILE*) -> bool { throw std::runtime_error("no"); }),
      std::runtime_error);
  EXPECT_EQ(Contents(target), "saved before");
  EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"old.gif"});
  // Without faults the same write replaces the file.
  ASSERT_TRUE(WriteFileAtomically(target, write_three));
  EXPECT_EQ(Contents(target), "onetwothree");
}

TEST(FileIoTest, NothingIsWrittenWhereThereIsNoFolderOrName) {
  ScratchFolder folder;
  testing::WriteFileBytes(folder.File("plain"), "a file");
  const std::string cases[] = {"", folder.File("missing/a.gif"), folder.File("plain/a.gif"),
                               folder.File("") + "/"};
  for (const std::string& path : cases) {
    EXPECT_FALSE(WriteFileAtomically(path, [](std::FILE*) { return true; })) << path;
  }
  EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"plain"});
}

TEST(FileIoTest, LongPathsOfChineseNamesAreWrittenAndReplaced) {
  ScratchFolder folder;
  // Three folders and a file name of 60 characters each: over 240 characters
  // below the scratch folder, each name within what file systems allow.
  fs::path dir = folder.path();
  for (int level = 0; level < 3; ++level) dir /= fs::u8path(ChineseName(60));
  fs::create_directories(dir);
  const std::string target = (dir / fs::u8path(ChineseName(60) + ".gif")).u8string();
  const std::string below = target.substr(folder.path().u8string().size());
  // Characters, not bytes: every byte but the continuation bytes starts one.
  EXPECT_GE(std::count_if(below.begin(), below.end(), [](char c) { return (c & 0xC0) != 0x80; }),
            240);

  ASSERT_TRUE(WriteFileAtomically(target, [](std::FILE* out) { return WriteText(out, "first"); }));
  ASSERT_TRUE(WriteFileAtomically(target, [](std::FILE* out) { return WriteText(out, "second"); }));
  {
    ScopedFileFaults inject({1, 3, false, false, false, {}});
    EXPECT_FALSE(
        WriteFileAtomically(target, [](std::FILE* out) { return WriteText(out, "third"); }));
  }
  EXPECT_EQ(Contents(fs::u8path(target)), "second");
  EXPECT_EQ(Names(dir).size(), 1u);

  std::FILE* file = OpenFileUtf8(target, "rb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_TRUE(RemoveFileUtf8(target));
  EXPECT_TRUE(Names(dir).empty());
}

TEST(FileIoTest, ReplacedFileKeepsItsPermissions) {
  ScratchFolder folder;
  const std::string target = folder.File("private.gif");
  testing::WriteFileBytes(target, "mine");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(WriteFileAtomically(target, [](std::FILE* out) { return WriteText(out, "new"); }));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(FileIoTest, TemporaryFileHasNoNameAndKeepsWhatIsWritten) {
  const auto leftovers = [] {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
      count += entry.path().filename().string().rfind("framelark-io-test", 0) == 0;
    }
    return count;
  };
  const std::size_t before = leftovers();
  std::FILE* file = OpenTemporaryFile("framelark-io-test");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(leftovers(), before);
  ASSERT_TRUE(WriteText(file, "abcdef"));
  ASSERT_TRUE(SeekFile(file, 2));
  ASSERT_TRUE(WriteText(file, "XY"));
  ASSERT_TRUE(SeekFile(file, 0));
  char back[7] = {};
  ASSERT_EQ(std::fread(back, 1, 6, file), 6u);
  EXPECT_STREQ(back, "abXYef");
  std::fclose(file);
  EXPECT_EQ(leftovers(), before);
}

}  // namespace
}  // namespace framelark
