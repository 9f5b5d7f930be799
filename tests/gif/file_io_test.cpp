// The file layer under the save and the frame store: a file is replaced as
// a whole or not at all, through a short-named file beside it, also on long
// paths of Chinese names; temporary files leave no name behind; names and
// folders as the frame store and the search for left recordings see them.
#include "gif/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "gif/frame_store.h"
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

TEST(FileIoTest, Utf8NamesAndTheirUtf16FormsConvertBothWaysOrNotAtAll) {
  const struct {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  } pairs[] = {
      {"empty", "", u""},
      {"ASCII", "recording-1.gif", u"recording-1.gif"},
      {"two bytes", "caf\xC3\xA9", u"caf\u00E9"},
      {"Chinese", "\xE5\xBD\x95\xE5\x83\x8F.gif", u"\u5F55\u50CF.gif"},
      {"outside the first plane, a UTF-16 pair", "a\xF0\x9F\x98\x80z", u"a\U0001F600z"},
      {"the last character", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
  };
  for (const auto& p : pairs) {
    std::u16string utf16;
    EXPECT_TRUE(Utf8ToUtf16(p.utf8, utf16)) << p.name;
    EXPECT_EQ(utf16, p.utf16) << p.name;
    std::string utf8;
    EXPECT_TRUE(Utf16ToUtf8(p.utf16, utf8)) << p.name;
    EXPECT_EQ(utf8, p.utf8) << p.name;
  }
  const struct {
    const char* name;
    std::string utf8;
  } no_utf16[] = {
      {"a continuation byte alone", "a\x80"},
      {"cut short at the end", "\xE5\xBD"},
      {"cut short before a letter",
       "\xE5\xBD"
       "a"},
      {"an overlong slash", "\xC0\xAF"},
      {"an overlong three-byte form", "\xE0\x80\xAF"},
      {"half of a UTF-16 pair", "\xED\xA0\x80"},
      {"past the last character", "\xF4\x90\x80\x80"},
      {"a byte no character starts with", "\xF8\x88\x80\x80\x80"},
  };
  for (const auto& c : no_utf16) {
    std::u16string utf16;
    EXPECT_FALSE(Utf8ToUtf16(c.utf8, utf16)) << c.name;
  }
  const struct {
    const char* name;
    std::u16string utf16;
  } no_utf8[] = {
      {"a first half at the end", {u'a', 0xD83D}},
      {"a first half before a letter", {0xD83D, u'a'}},
      {"a second half alone", {u'a', 0xDE00}},
      {"the halves the wrong way round", {0xDE00, 0xD83D}},
  };
  for (const auto& c : no_utf8) {
    std::string utf8;
    EXPECT_FALSE(Utf16ToUtf8(c.utf16, utf8)) << c.name;
  }
}

// Sets the variables that name the temporary folder while it lives (unset
// where not given), and puts them back after.
class ScopedTemporaryVariables {
 public:
  explicit ScopedTemporaryVariables(const std::vector<std::pair<const char*, std::string>>& set) {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value != nullptr, value != nullptr ? value : ""});
      ::unsetenv(name);
    }
    for (const auto& [name, value] : set) ::setenv(name, value.c_str(), 1);
  }
  ~ScopedTemporaryVariables() {
    for (const Saved& s : saved_) {
      if (s.was_set) {
        ::setenv(s.name, s.value.c_str(), 1);
      } else {
        ::unsetenv(s.name);
      }
    }
  }

 private:
  static constexpr const char* kNames[] = {"TMPDIR", "TMP", "TEMP", "TEMPDIR"};
  struct Saved {
    const char* name;
    bool was_set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

TEST(FileIoTest, TemporaryFolderIsTheFirstVariableSetAndMustBeAFolder) {
  ScratchFolder folder;
  const std::string one = folder.File("one"), two = folder.File("two");
  fs::create_directories(one);
  fs::create_directories(two);
  testing::WriteFileBytes(folder.File("plain"), "a file");
  const struct {
    const char* name;
    std::vector<std::pair<const char*, std::string>> variables;
    std::string folder;
  } cases[] = {
      {"TMPDIR before TMP", {{"TMP", two}, {"TMPDIR", one}}, one},
      {"TMP before TEMP", {{"TEMP", one}, {"TMP", two}}, two},
      {"TEMPDIR last", {{"TEMPDIR", one}}, one},
      {"none set", {}, "/tmp"},
      {"a file", {{"TMPDIR", folder.File("plain")}}, ""},
      {"a missing folder, though the next one exists",
       {{"TMPDIR", folder.File("no")}, {"TMP", two}},
       ""},
  };
  for (const auto& c : cases) {
    ScopedTemporaryVariables set(c.variables);
    EXPECT_EQ(TemporaryFolder(), c.folder) << c.name;
    // Recording files go to a folder of their own in it, or nowhere.
    EXPECT_EQ(RecordingFolder(), c.folder.empty() ? "" : JoinPath(c.folder, "Framelark")) << c.name;
  }
  const std::string joined[][3] = {
      {"", "a.gif", "a.gif"}, {"/x", "a.gif", "/x/a.gif"}, {"/x/", "a.gif", "/x/a.gif"}};
  for (const auto& j : joined) EXPECT_EQ(JoinPath(j[0], j[1]), j[2]);
}

TEST(FileIoTest, MakeFoldersMakesEveryMissingFolderButNoneOverAFile) {
  ScratchFolder folder;
  testing::WriteFileBytes(folder.File("plain"), "a file");
  const std::string deep = folder.File(ChineseName(3) + "/b/c");
  EXPECT_TRUE(MakeFolders(deep + "/"));
  EXPECT_TRUE(fs::is_directory(fs::u8path(deep)));
  EXPECT_TRUE(MakeFolders(deep)) << "already there";
  EXPECT_FALSE(MakeFolders(folder.File("plain")));
  EXPECT_FALSE(MakeFolders(folder.File("plain/below")));
  EXPECT_FALSE(MakeFolders(""));
  EXPECT_EQ(Contents(folder.path() / "plain"), "a file");
}

TEST(FileIoTest, ListFilesGivesTheFilesOfAFolderWithTimesFinerThanASecond) {
  ScratchFolder folder;
  const std::string chinese = ChineseName(2) + ".gif";
  for (const std::string name : {"old.gif", "new.gif", chinese.c_str()}) {
    testing::WriteFileBytes(fs::u8path(folder.File(name)), name);
  }
  // Written within the same second, in this order.
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const auto rounded = std::chrono::floor<std::chrono::seconds>(base);
  fs::last_write_time(folder.File("old.gif"), rounded + std::chrono::milliseconds(100));
  fs::last_write_time(fs::u8path(folder.File(chinese)), rounded + std::chrono::milliseconds(200));
  fs::last_write_time(folder.File("new.gif"), rounded + std::chrono::milliseconds(300));
  // A folder is no file; a link is what it points at.
  fs::create_directories(folder.File("folder.gif"));
  fs::create_symlink(folder.File("old.gif"), folder.File("link.gif"));
  fs::create_symlink(folder.File("missing.gif"), folder.File("dangling.gif"));

  std::vector<FolderFile> files;
  ASSERT_TRUE(ListFiles(folder.path().string(), files));
  std::sort(files.begin(), files.end(),
            [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
  std::vector<std::string> names;
  for (const FolderFile& f : files) names.push_back(f.name);
  ASSERT_EQ(names, (std::vector<std::string>{"link.gif", "new.gif", "old.gif", chinese}));
  EXPECT_EQ(files[0].modified, files[2].modified) << "the link has the time of its file";
  EXPECT_LT(files[2].modified, files[3].modified);
  EXPECT_LT(files[3].modified, files[1].modified);

  EXPECT_FALSE(ListFiles(folder.File("missing"), files));
  EXPECT_FALSE(ListFiles(folder.File("old.gif"), files));
  EXPECT_FALSE(ListFiles("", files));
}

}  // namespace
}  // namespace framelark
