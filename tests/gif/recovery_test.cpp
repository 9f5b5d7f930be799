// Recording files: the picture less its trailer after every frame, locked
// while their program runs, left behind by a program that dies, and read
// back with a damaged end dropped.
#include "gif/recovery.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "gif/file_io.h"
#include "gif/frame_store.h"
#include "gif/gif_blocks.h"
#include "gif/gif_decoder.h"
#include "gif/gif_writer.h"
#include "gif/lzw.h"
#include "gif/writer_threads.h"
#include "tests/gif/allocation_watch.h"
#include "tests/gif/gif_test_support.h"

namespace framelark {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::AllocationWatch;
using testing::DecodeWithGiflib;
using testing::FirstDifference;
using testing::ReadFileBytes;
using testing::ScratchFolder;

// Frames that take every way of storing: a first screen, small changes, a
// photo-like frame with more than 256 colours, an unchanged frame.
std::vector<PixelImage> Pictures() {
  std::vector<PixelImage> pictures;
  PixelImage screen = testing::ScreenPicture(48, 32, 3);
  pictures.push_back(screen);
  screen.At(5, 5) = 0x123456;
  pictures.push_back(screen);
  pictures.push_back(testing::PhotoPicture(48, 32, 0.4));
  pictures.push_back(pictures.back());
  pictures.push_back(testing::ScreenPicture(48, 32, 9));
  return pictures;
}

int DelayOf(std::size_t i) { return 7 + static_cast<int>(i); }

void AddFrame(GifMaker& maker, std::size_t i, const PixelImage& picture) {
  GifAddFrame(maker, testing::Delay(DelayOf(i)), 0, WriteBitmapFile(picture));
}

// The saved file shows the first `count` pictures with their delays, as the
// whole recording saved normally shows them (photo-like ones lose a little).
void ExpectPictures(const std::string& path, std::size_t count) {
  const std::vector<PixelImage> pictures = Pictures();
  static const testing::ComposedGif reference = [&] {
    ScratchFolder folder;
    GifMaker maker;
    GifBegin(maker, testing::Info(48, 32));
    for (std::size_t i = 0; i < pictures.size(); ++i) AddFrame(maker, i, pictures[i]);
    EXPECT_TRUE(GifSave(maker, folder.File("reference.gif")));
    return DecodeWithGiflib(ReadFileBytes(folder.File("reference.gif")));
  }();
  ASSERT_EQ(reference.frames.size(), pictures.size());
  EXPECT_EQ(FirstDifference(pictures[0], reference.frames[0]), "");
  const testing::ComposedGif gif = DecodeWithGiflib(ReadFileBytes(path));
  ASSERT_TRUE(gif.ok) << path;
  ASSERT_EQ(gif.frames.size(), count) << path;
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(FirstDifference(reference.frames[i], gif.frames[i]), "") << "frame " << i;
    EXPECT_EQ(gif.delays[i], DelayOf(i)) << "frame " << i;
  }
}

class RecoveryTest : public ::testing::Test {
 protected:
  std::string Recordings() const { return folder_.File("recordings"); }
  std::string LeftFile(const std::string& name, const Bytes& bytes) const {
    std::filesystem::create_directories(Recordings());
    const std::string path = Recordings() + "/" + kRecordingPrefix + name + kRecordingSuffix;
    testing::WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
    return path;
  }

  ScratchFolder folder_;
  ScopedStoreSettings settings_{{folder_.File("recordings"), 2000}};
};

TEST_F(RecoveryTest, RecordingFileIsTheSavedPictureLessItsTrailerAfterEveryFrame) {
  GifMaker maker;
  GifBegin(maker, testing::Info(48, 32, "a comment"));
  EXPECT_TRUE(FindRecordingFiles().empty()) << "no file before the first frame";
  const std::vector<PixelImage> pictures = Pictures();
  std::string path;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    AddFrame(maker, i, pictures[i]);
    const std::vector<std::string> files = FindRecordingFiles();
    ASSERT_EQ(files.size(), 1u);
    if (i == 0) path = files[0];
    EXPECT_EQ(files[0], path) << "one file for the whole recording";
    // Another program reads what is there, trailer missing, at any moment.
    DecodedGif prefix;
    ASSERT_TRUE(DecodeGif(ReadFileBytes(path), prefix));
    EXPECT_FALSE(prefix.complete);
    EXPECT_EQ(prefix.frames.size(), i + 1);
    EXPECT_EQ(prefix.comments, std::vector<std::string>{"a comment"});
  }
  const Bytes stored = ReadFileBytes(path);
  ASSERT_TRUE(GifSave(maker, folder_.File("saved.gif")));
  Bytes expected = stored;
  expected.push_back(0x3B);
  EXPECT_EQ(ReadFileBytes(folder_.File("saved.gif")), expected) << "no saved mark in the picture";
  ExpectPictures(folder_.File("saved.gif"), pictures.size());
  // The recording file now says that all of it is saved, and says nothing
  // more once a frame follows.
  Bytes marked = stored;
  const Bytes mark = SavedMark(stored.size());
  marked.insert(marked.end(), mark.begin(), mark.end());
  EXPECT_EQ(ReadFileBytes(path), marked);
  ASSERT_TRUE(GifSave(maker, folder_.File("again.gif")));
  EXPECT_EQ(ReadFileBytes(path), marked) << "saved twice, marked once";
  EXPECT_EQ(ReadFileBytes(folder_.File("again.gif")), expected);

  // The file stays for the save button, and goes with the recording.
  EXPECT_EQ(FindRecordingFiles(), std::vector<std::string>{path});
  GifReset(maker);
  EXPECT_FALSE(std::filesystem::exists(path));
  AddFrame(maker, 0, pictures[0]);
  ASSERT_EQ(FindRecordingFiles().size(), 1u);
  EXPECT_NE(FindRecordingFiles()[0], path) << "a new recording gets a new file";
  GifRelease(maker);
  EXPECT_TRUE(FindRecordingFiles().empty());
}

TEST_F(RecoveryTest, LeftRecordingsAreFoundOldestFirstAndNothingElseIs) {
  namespace fs = std::filesystem;
  const Bytes some = {'G', 'I', 'F'};
  const std::string newer = LeftFile("a", some), older = LeftFile("b", some);
  const std::string oldest = LeftFile("\xE5\xBD\x95", some);
  // Within one second, so that a time rounded to seconds would not tell.
  const auto second = std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now());
  fs::last_write_time(fs::u8path(oldest), second + std::chrono::milliseconds(100));
  fs::last_write_time(older, second + std::chrono::milliseconds(200));
  fs::last_write_time(newer, second + std::chrono::milliseconds(300));
  for (const char* other :
       {"recording-.gif", "recording-c.gif.tmp", "other-d.gif", "recording-e.GIF"}) {
    testing::WriteFileBytes(Recordings() + "/" + other, "GIF");
  }
  fs::create_directories(Recordings() + "/recording-f.gif");
  EXPECT_EQ(FindRecordingFiles(), (std::vector<std::string>{oldest, older, newer}));
}

TEST_F(RecoveryTest, RecordingOfAProgramEndedByForceIsLeftAndSaves) {
  const std::vector<PixelImage> pictures = Pictures();
  // The recording process ends as if from the task manager: nothing of the
  // program runs at its end.
  EXPECT_EXIT(
      {
        GifMaker maker;
        GifBegin(maker, testing::Info(48, 32));
        for (std::size_t i = 0; i < pictures.size(); ++i) AddFrame(maker, i, pictures[i]);
        ::raise(SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");

  const std::vector<std::string> files = FindRecordingFiles();
  ASSERT_EQ(files.size(), 1u);
  LeftRecording left;
  ASSERT_TRUE(left.Open(files[0])) << "nobody holds it any more";
  EXPECT_EQ(left.frames(), static_cast<int>(pictures.size()));
  ASSERT_TRUE(left.SaveTo(folder_.File("recovered.gif")));
  ExpectPictures(folder_.File("recovered.gif"), pictures.size());
  EXPECT_TRUE(std::filesystem::exists(files[0])) << "saving leaves the file";
  EXPECT_TRUE(left.Delete());
  EXPECT_TRUE(FindRecordingFiles().empty());
}

TEST_F(RecoveryTest, ARecordingThatAProgramRunningNowHoldsIsNotOpened) {
  const std::vector<PixelImage> pictures = Pictures();
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another copy of the program, recording.
    {
      GifMaker maker;
      GifBegin(maker, testing::Info(48, 32));
      AddFrame(maker, 0, pictures[0]);
      char c = 'r';
      if (::write(ready[1], &c, 1) != 1) ::_exit(2);
      if (::read(done[0], &c, 1) != 1) ::_exit(3);
    }  // ends normally: its file goes
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const std::vector<std::string> files = FindRecordingFiles();
  ASSERT_EQ(files.size(), 1u);
  LeftRecording left;
  EXPECT_FALSE(left.Open(files[0])) << "another process holds it";
  EXPECT_TRUE(std::filesystem::exists(files[0]));

  // A recording of this process is held the same way.
  {
    GifMaker own;
    GifBegin(own, testing::Info(48, 32));
    AddFrame(own, 0, pictures[0]);
    const std::vector<std::string> both = FindRecordingFiles();
    ASSERT_EQ(both.size(), 2u);
    for (const std::string& path : both) EXPECT_FALSE(left.Open(path)) << path;
  }

  ASSERT_EQ(::write(done[1], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(FindRecordingFiles().empty());
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

TEST_F(RecoveryTest, DamagedEndIsDroppedAndTheWholeFramesBeforeItSave) {
  // The file as it grew, frame by frame.
  const std::vector<PixelImage> pictures = Pictures();
  std::vector<std::size_t> ends;  // file size after each frame
  Bytes whole;
  {
    GifMaker maker;
    GifBegin(maker, testing::Info(48, 32));
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      AddFrame(maker, i, pictures[i]);
      whole = ReadFileBytes(FindRecordingFiles().at(0));
      ends.push_back(whole.size());
    }
  }
  const std::size_t n = pictures.size();
  const std::size_t last_start = ends[n - 2];
  const std::size_t last_size = ends[n - 1] - last_start;
  const auto cut = [&](std::size_t size) { return Bytes(whole.begin(), whole.begin() + size); };
  const auto zeroed_from = [&](std::size_t at) {
    Bytes bytes = whole;
    std::fill(bytes.begin() + at, bytes.end(), 0);
    bytes.resize(bytes.size() + 4096, 0);
    return bytes;
  };
  // The head ends where the first frame's control block starts.
  const Bytes control{0x21, 0xF9, 0x04};
  const std::size_t head_size = static_cast<std::size_t>(
      std::search(whole.begin() + 13, whole.end(), control.begin(), control.end()) - whole.begin());
  ASSERT_LT(head_size, ends[0]);
  Bytes garbage = whole;
  garbage.insert(garbage.end(), {0x21, 0xF9, 0x04, 0x05});

  const struct {
    const char* name;
    Bytes bytes;
    std::size_t frames;
  } cases[] = {
      {"every frame whole", whole, n},
      {"a trailer already there",
       [&] {
         Bytes b = whole;
         b.push_back(0x3B);
         return b;
       }(),
       n},
      {"cut in the last frame's control block", cut(last_start + 3), n - 1},
      {"cut in its descriptor", cut(last_start + 12), n - 1},
      {"cut in its image data", cut(last_start + last_size / 2), n - 1},
      {"cut before its block terminator", cut(ends[n - 1] - 1), n - 1},
      {"its data zeroed by a power cut", zeroed_from(last_start + last_size / 2), n - 1},
      {"zeros after the last frame", zeroed_from(ends[n - 1]), n},
      {"the start of a frame after the last", garbage, n},
      {"only the first frame, cut", cut(ends[0] - 5), 0},
      {"the head only", cut(head_size), 0},
      {"nothing", Bytes(), 0},
      {"no picture at all", Bytes{'h', 'e', 'l', 'l', 'o'}, 0},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = LeftFile(std::to_string(k++), c.bytes);
    LeftRecording left;
    ASSERT_TRUE(left.Open(path));
    EXPECT_EQ(left.frames(), static_cast<int>(c.frames));
    if (c.frames > 0) {
      EXPECT_EQ(left.sound_size(), ends[c.frames - 1]);
      ASSERT_TRUE(left.SaveTo(folder_.File("saved.gif")));
      ExpectPictures(folder_.File("saved.gif"), c.frames);
    } else {
      EXPECT_FALSE(left.SaveTo(folder_.File("nothing.gif")));
      EXPECT_FALSE(std::filesystem::exists(folder_.File("nothing.gif")));
    }
    left.Close();
    EXPECT_EQ(ReadFileBytes(path), c.bytes) << "the file itself is only read";
  }
}

// LZW codes written one by one, at the widths a decoder reads them.
class CodeStream {
 public:
  explicit CodeStream(int min_code_size)
      : min_code_size_(min_code_size), bits_(min_code_size + 1) {}
  void Clear() {
    Put(1 << min_code_size_);
    bits_ = min_code_size_ + 1;
    next_ = (1 << min_code_size_) + 2;
    first_ = true;
  }
  // A code the decoder takes as a string: after the first one, each adds
  // an entry to the table until it is full.
  void Code(int code) {
    Put(code);
    if (first_) {
      first_ = false;
      return;
    }
    if (next_ < 4096) ++next_;
    if (next_ >= (1 << bits_) && bits_ < 12) ++bits_;
  }
  int next() const { return next_; }
  Bytes End() {
    Put((1 << min_code_size_) + 1);
    if (filled_ > 0) bytes_.push_back(static_cast<std::uint8_t>(buffer_));
    return bytes_;
  }

 private:
  void Put(int code) {
    buffer_ |= static_cast<std::uint32_t>(code) << filled_;
    filled_ += bits_;
    for (; filled_ >= 8; filled_ -= 8, buffer_ >>= 8) {
      bytes_.push_back(static_cast<std::uint8_t>(buffer_));
    }
  }
  int min_code_size_;
  int bits_;
  int next_ = 0;
  bool first_ = true;
  std::uint32_t buffer_ = 0;
  int filled_ = 0;
  Bytes bytes_;
};

// Codes that stand for exactly `pixels` pixels in as few bytes as LZW
// allows: each new code one longer than the last (code c stands for c - 4
// pixels), then the longest again and again. Some 1.6 MB for 65535 x 65535
// pixels.
Bytes CodesFilling(std::uint64_t pixels) {
  CodeStream codes(2);
  codes.Clear();
  codes.Code(1);
  std::uint64_t count = 1;
  while (codes.next() < 4096 && count + static_cast<std::uint64_t>(codes.next() - 4) <= pixels) {
    count += static_cast<std::uint64_t>(codes.next() - 4);
    codes.Code(codes.next());
  }
  while (codes.next() == 4096 && count + 4091 <= pixels) {
    codes.Code(4095);
    count += 4091;
  }
  const std::uint64_t rest = pixels - count;
  if (rest == 1) codes.Code(1);
  if (rest > 1) codes.Code(static_cast<int>(rest) + 4);
  return codes.End();
}

// Random indices 0..3, which LZW hardly shrinks: `bytes` of codes stand for
// a few pixels per byte.
Bytes RandomCodes(std::size_t bytes) {
  Bytes indices(bytes * 4);
  std::uint32_t state = 12345;
  for (auto& index : indices) {
    state = state * 1103515245u + 12345u;
    index = static_cast<std::uint8_t>(state >> 29 & 3);
  }
  Bytes codes;
  LzwEncoder().Encode(indices.data(), indices.size(), 2, codes);
  codes.resize(std::min(codes.size(), bytes));
  return codes;
}

// Damaged or hostile frame heads after a sound frame: the reader checks
// each in small memory, whatever it claims (a 32-bit program has no room
// for 4 G pixels), and offers what came before; a frame whose codes really
// stand for 65535 x 65535 pixels is whole, and counted without them.
TEST_F(RecoveryTest, DamagedFramesAreCheckedInSmallMemoryAndTheFramesBeforeThemOffered) {
  const auto frame = [](int x, int y, int width, int height, int min_code_size,
                        const Bytes& codes) {
    Bytes out;
    PutImageDescriptor(out, x, y, width, height, 0);
    PutImageData(out, min_code_size, codes);
    return out;
  };
  const auto lzw = [](std::size_t pixels) {
    Bytes codes;
    LzwEncoder().Encode(Bytes(pixels, 1).data(), pixels, 2, codes);
    return codes;
  };
  const std::uint64_t most = 65535ull * 65535ull;
  Bytes invalid_code;
  {
    CodeStream codes(2);
    codes.Clear();
    codes.Code(1);
    codes.Code(7);  // not in the table yet
    invalid_code = codes.End();
  }
  const struct {
    const char* name;
    Bytes frame;
    int frames;
  } cases[] = {
      {"a head of 65535 x 65535 over 35 KB of codes",
       frame(0, 0, 65535, 65535, 2, RandomCodes(35000)), 1},
      {"a frame that holds 65535 x 65535 pixels", frame(0, 0, 65535, 65535, 2, CodesFilling(most)),
       2},
      {"one pixel short of it", frame(0, 0, 65535, 65535, 2, CodesFilling(most - 1)), 1},
      {"a small frame, whole", frame(3, 4, 10, 10, 2, lzw(100)), 2},
      {"codes that end early", frame(0, 0, 10, 10, 2, lzw(99)), 1},
      {"a code the table does not hold", frame(0, 0, 1, 2, 2, invalid_code), 1},
      {"no codes", frame(0, 0, 1, 1, 2, Bytes()), 1},
      {"past the screen's edge", frame(65535, 0, 1, 1, 2, lzw(1)), 1},
      {"no width", frame(0, 0, 0, 1, 2, lzw(1)), 1},
      {"a code size of 9", frame(0, 0, 1, 1, 9, lzw(1)), 1},
      {"a code size of 1", frame(0, 0, 1, 1, 1, lzw(1)), 1},
      {"a colour table past the file's end", Bytes{0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x87}, 1},
  };
  Bytes head;
  PutHeader(head);
  PutLogicalScreenDescriptor(head, 65535, 65535, 1);
  PutColorTable(head, ColorTable{0x000000, 0xFFFFFF}, 1);
  Bytes first = head;
  const Bytes sound = frame(0, 0, 1, 1, 2, lzw(1));
  first.insert(first.end(), sound.begin(), sound.end());
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = first;
    bytes.insert(bytes.end(), c.frame.begin(), c.frame.end());
    const std::string path = LeftFile("damaged" + std::to_string(k++), bytes);
    LeftRecording left;
    {
      AllocationWatch watch(std::size_t{64} << 20);
      ASSERT_TRUE(left.Open(path));
      EXPECT_LE(watch.largest(), std::size_t{1} << 17);
      EXPECT_LE(watch.total(), std::size_t{1} << 20);
    }
    EXPECT_EQ(left.frames(), c.frames);
    EXPECT_EQ(left.sound_size(), c.frames == 1 ? first.size() : bytes.size());
    EXPECT_FALSE(left.saved());
  }
}

// A save marks the recording file as saved; a frame added after makes it a
// recording to offer again, and only the mark of the whole file counts.
TEST_F(RecoveryTest, ASavedRecordingIsKnownAsSavedUntilAFrameFollows) {
  const std::vector<PixelImage> pictures = Pictures();
  Bytes saved, gained, saved_again, left_after_save;
  std::size_t two_frames = 0;
  {
    GifMaker maker;
    GifBegin(maker, testing::Info(48, 32));
    AddFrame(maker, 0, pictures[0]);
    AddFrame(maker, 1, pictures[1]);
    const std::string path = FindRecordingFiles().at(0);
    two_frames = ReadFileBytes(path).size();
    ASSERT_TRUE(GifSave(maker, folder_.File("a.gif")));
    saved = ReadFileBytes(path);
    AddFrame(maker, 2, pictures[2]);
    gained = ReadFileBytes(path);
    ASSERT_TRUE(GifSave(maker, folder_.File("b.gif")));
    saved_again = ReadFileBytes(path);
    // Windows ends the session: the file stays as it is.
    GifLeaveForNextStart(maker);
    left_after_save = ReadFileBytes(path);
  }
  ASSERT_EQ(saved.size(), two_frames + kSavedMarkSize) << "the save marks the file";
  const auto with = [](Bytes bytes, std::size_t at, const Bytes& part) {
    std::copy(part.begin(), part.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
  };
  Bytes longer = saved;
  longer.push_back(0);
  const struct {
    const char* name;
    Bytes bytes;
    int frames;
    bool saved;
  } cases[] = {
      {"saved", saved, 2, true},
      {"a frame after the save", gained, 3, false},
      {"saved again", saved_again, 3, true},
      {"left for the next start after the save", left_after_save, 3, true},
      {"the mark of another size", with(saved, two_frames + 15, {1}), 2, false},
      {"the mark cut short", Bytes(saved.begin(), saved.end() - 1), 2, false},
      {"bytes after the mark", longer, 2, false},
      {"a frame's start written over the mark", with(saved, two_frames, {0x21, 0xF9, 4, 0}), 2,
       false},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LeftRecording left;
    ASSERT_TRUE(left.Open(LeftFile("saved" + std::to_string(k++), c.bytes)));
    EXPECT_EQ(left.frames(), c.frames);
    EXPECT_EQ(left.saved(), c.saved);
    ASSERT_TRUE(left.SaveTo(folder_.File("copy.gif")));
    ExpectPictures(folder_.File("copy.gif"), static_cast<std::size_t>(c.frames));
  }
}

// A frame that the full disk took only part of is cut off the recording
// file again, so the saved mark that a later save writes ends the file and
// the next start does not offer the saved recording.
TEST_F(RecoveryTest, AFrameCutShortByAFullDiskLeavesNothingPastTheSavedMark) {
  const std::vector<PixelImage> pictures = Pictures();
  const struct {
    const char* name;
    std::size_t partial;  // bytes of the second frame that reached the file
  } cases[] = {
      {"one byte of the frame", 1},
      {"part of the frame", 300},
      {"the whole frame, and then the write failed", std::size_t{1} << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GifMaker maker;
    GifBegin(maker, testing::Info(48, 32));
    AddFrame(maker, 0, pictures[0]);
    const std::string path = FindRecordingFiles().at(0);
    const Bytes one_frame = ReadFileBytes(path);
    {
      ScopedFileFaults full({1, c.partial, false, false, false, {}});
      AddFrame(maker, 1, pictures[1]);
      EXPECT_EQ(full.writes(), 1);
    }
    ASSERT_TRUE(maker.StoreFailed());
    EXPECT_EQ(ReadFileBytes(path), one_frame) << "the failed frame's bytes are cut off";
    ASSERT_TRUE(GifSave(maker, folder_.File("saved.gif")));
    ExpectPictures(folder_.File("saved.gif"), 1);
    Bytes marked = one_frame;
    const Bytes mark = SavedMark(one_frame.size());
    marked.insert(marked.end(), mark.begin(), mark.end());
    EXPECT_EQ(ReadFileBytes(path), marked);
    GifLeaveForNextStart(maker);
    LeftRecording left;
    ASSERT_TRUE(left.Open(path));
    EXPECT_EQ(left.frames(), 1);
    EXPECT_TRUE(left.saved()) << "a saved recording is not offered again";
    EXPECT_TRUE(left.Delete());
  }
}

// A program ended while it made a recording file leaves the name the file
// was made under: the next start's scan removes it once nothing can still be
// making it, and leaves every other file alone.
TEST_F(RecoveryTest, AFileLeftUnnamedByAProgramEndedWhileMakingItIsRemoved) {
  namespace fs = std::filesystem;
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  const struct {
    const char* name;
    const char* file;
    const char* bytes;
    bool old;
    bool held;  // open in a program that is making it now
    bool removed;
  } cases[] = {
      {"empty, made long ago", "recording-a1.gif.new", "", true, false, true},
      {"made just now", "recording-a2.gif.new", "", false, false, false},
      {"not empty", "recording-a3.gif.new", "GIF89a", true, false, false},
      {"held by a program making it", "recording-a4.gif.new", "", true, true, false},
      {"another program's", "other-a5.gif.new", "", true, false, false},
      {"another kind of file", "recording-a6.txt.new", "", true, false, false},
  };
  std::vector<std::FILE*> held;
  for (const auto& c : cases) {
    fs::create_directories(Recordings());
    const std::string path = Recordings() + "/" + c.file;
    testing::WriteFileBytes(path, c.bytes);
    if (c.old) fs::last_write_time(path, long_ago);
    if (c.held) held.push_back(OpenLockedFile(path));
  }
  EXPECT_TRUE(FindRecordingFiles().empty());
  for (const auto& c : cases) {
    EXPECT_EQ(fs::exists(Recordings() + "/" + c.file), !c.removed) << c.name;
  }
  for (std::FILE* file : held) {
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }

  // Ended after the file got its name and before it lost the first one:
  // both name the same empty file, which the scan then removes by its
  // name.
  const std::string named = LeftFile("b1", {});
  const std::string unnamed = named + ".new";
  fs::create_hard_link(named, unnamed);
  fs::last_write_time(named, long_ago);
  EXPECT_EQ(FindRecordingFiles(), std::vector<std::string>{named});
  EXPECT_FALSE(fs::exists(unnamed));
  LeftRecording left;
  ASSERT_TRUE(left.Open(named));
  EXPECT_EQ(left.frames(), 0);
  EXPECT_TRUE(left.Delete());
}

// A scan by another copy of the program that falls between the making of a
// recording file and its lock finds nothing to remove.
TEST_F(RecoveryTest, AScanWhileARecordingFileIsMadeLeavesItAlone) {
  int removed = 0;
  FileFaults faults;
  faults.after_create = [&] {
    for (const std::string& path : FindRecordingFiles()) {
      LeftRecording left;
      if (left.Open(path) && left.Delete()) ++removed;
    }
  };
  GifMaker maker;
  GifBegin(maker, testing::Info(48, 32));
  {
    ScopedFileFaults scan(faults);
    AddFrame(maker, 0, Pictures()[0]);
  }
  EXPECT_EQ(removed, 0);
  const std::vector<std::string> files = FindRecordingFiles();
  ASSERT_EQ(files.size(), 1u);
  LeftRecording other;
  EXPECT_FALSE(other.Open(files[0])) << "locked";
  AddFrame(maker, 1, Pictures()[1]);
  GifLeaveForNextStart(maker);
  LeftRecording left;
  ASSERT_TRUE(left.Open(files[0]));
  EXPECT_EQ(left.frames(), 2);
}

TEST_F(RecoveryTest, AFailedSaveKeepsTheRecordingForAnotherTry) {
  Bytes whole;
  {
    GifMaker maker;
    GifBegin(maker, testing::Info(48, 32));
    const std::vector<PixelImage> pictures = Pictures();
    for (std::size_t i = 0; i < 2; ++i) AddFrame(maker, i, pictures[i]);
    whole = ReadFileBytes(FindRecordingFiles().at(0));
  }
  const std::string path = LeftFile("left", whole);
  LeftRecording left;
  ASSERT_TRUE(left.Open(path));
  const std::string target = folder_.File("target.gif");
  testing::WriteFileBytes(target, "before");
  {
    ScopedFileFaults full({1, 10, true, false, false, {}});
    EXPECT_FALSE(left.SaveTo(target));
  }
  EXPECT_EQ(ReadFileBytes(target), (Bytes{'b', 'e', 'f', 'o', 'r', 'e'}));
  ASSERT_TRUE(left.SaveTo(target));
  ExpectPictures(target, 2);
}

// The system gives no thread to put the recording file on the disk: the
// recording goes on, and each frame is on the disk once it is added.
TEST_F(RecoveryTest, WithoutAThreadToFlushEachFrameIsOnTheDiskOnceAdded) {
  ScopedFileFaults count({});
  GifMaker maker;
  GifBegin(maker, testing::Info(48, 32));
  {
    ScopedRefusedThreads no_threads;
    AddFrame(maker, 0, Pictures()[0]);
    EXPECT_EQ(no_threads.refused(), 1);
  }
  EXPECT_EQ(maker.FrameCount(), 1);
  EXPECT_FALSE(maker.StoreFailed());
  EXPECT_EQ(count.flushes(), 1);
  AddFrame(maker, 1, Pictures()[1]);
  EXPECT_EQ(count.flushes(), 2);
  ASSERT_EQ(FindRecordingFiles().size(), 1u);
  ASSERT_TRUE(GifSave(maker, folder_.File("saved.gif")));
  ExpectPictures(folder_.File("saved.gif"), 2);
}

TEST_F(RecoveryTest, AppendedFramesReachTheDiskWithinTheFlushInterval) {
  ScopedStoreSettings often({Recordings(), 10});
  ScopedFileFaults count({});
  GifMaker maker;
  GifBegin(maker, testing::Info(48, 32));
  AddFrame(maker, 0, Pictures()[0]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (count.flushes() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(count.flushes(), 1);
  // Nothing new: nothing more to flush.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(count.flushes(), 1);
  GifRelease(maker);
}

}  // namespace
}  // namespace framelark
