#include "gif/recovery.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <tuple>
#include <utility>

#include "gif/file_io.h"
#include "gif/frame_store.h"
#include "gif/gif_blocks.h"
#include "gif/little_endian.h"
#include "gif/lzw.h"

namespace framelark {

namespace {

// Reads a file from its start in pieces.
class FileReader {
 public:
  explicit FileReader(std::FILE* file) : file_(file), buffer_(1 << 16) {}

  bool Byte(std::uint8_t& byte) {
    if (next_ == end_ && !Fill()) return false;
    byte = buffer_[next_++];
    ++offset_;
    return true;
  }
  bool Read(std::uint8_t* out, std::size_t size) {
    while (size > 0) {
      if (next_ == end_ && !Fill()) return false;
      const std::size_t n = std::min(size, end_ - next_);
      std::memcpy(out, buffer_.data() + next_, n);
      out += n;
      next_ += n;
      offset_ += n;
      size -= n;
    }
    return true;
  }
  bool Skip(std::size_t size) {
    while (size > 0) {
      if (next_ == end_ && !Fill()) return false;
      const std::size_t n = std::min(size, end_ - next_);
      next_ += n;
      offset_ += n;
      size -= n;
    }
    return true;
  }
  // A chain of sub-blocks up to its terminator; each sub-block's payload
  // goes to `take` when given. False when the file ends first.
  template <typename Take>
  bool SubBlocks(Take take) {
    std::uint8_t block[255];
    for (;;) {
      std::uint8_t size = 0;
      if (!Byte(size)) return false;
      if (size == 0) return true;
      if (!Read(block, size)) return false;
      take(block, size);
    }
  }
  bool SkipSubBlocks() {
    for (;;) {
      std::uint8_t size = 0;
      if (!Byte(size)) return false;
      if (size == 0) return true;
      if (!Skip(size)) return false;
    }
  }
  std::uint64_t offset() const { return offset_; }

 private:
  bool Fill() {
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    next_ = 0;
    return end_ > 0;
  }

  std::FILE* file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  std::uint64_t offset_ = 0;
};

bool SkipColorTable(FileReader& in, std::uint8_t flags) {
  return (flags & 0x80) == 0 || in.Skip(std::size_t{3} << ((flags & 7) + 1));
}

// The frames of `in` after the file's head, into `scan`.
void ScanFrames(FileReader& in, int width, int height, RecordingScan& scan) {
  for (;;) {
    std::uint8_t introducer = 0;
    if (!in.Byte(introducer)) return;
    if (introducer == 0x21) {
      std::uint8_t label = 0;
      if (!in.Byte(label) || !in.SkipSubBlocks()) return;
      continue;
    }
    // A trailer or a byte no block starts with: nothing sound follows.
    if (introducer != 0x2C) return;
    std::uint8_t descriptor[9];
    if (!in.Read(descriptor, sizeof descriptor)) return;
    const int x = Read16(descriptor), y = Read16(descriptor + 2);
    const int w = Read16(descriptor + 4), h = Read16(descriptor + 6);
    if (w == 0 || h == 0 || x + w > width || y + h > height) return;
    std::uint8_t min_code_size = 0;
    if (!SkipColorTable(in, descriptor[8]) || !in.Byte(min_code_size)) return;
    if (min_code_size < 2 || min_code_size > 8) return;
    // A frame is whole when its codes stand for all its pixels. Counting
    // them needs no room for the pixels, which a damaged head may claim by
    // the billion.
    const std::uint64_t pixels = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
    LzwCounter counter(min_code_size, pixels);
    const bool ended = in.SubBlocks([&counter](const std::uint8_t* data, std::size_t size) {
      if (!counter.stopped()) counter.Add(data, size);
    });
    if (!ended || counter.count() != pixels) return;
    ++scan.frames;
    scan.sound_size = in.offset();
  }
}

void Scan(std::FILE* file, RecordingScan& scan) {
  if (!SeekFile(file, 0)) return;
  FileReader in(file);
  std::uint8_t head[13];
  if (!in.Read(head, sizeof head)) return;
  if (std::memcmp(head, "GIF89a", 6) != 0 && std::memcmp(head, "GIF87a", 6) != 0) return;
  const int width = Read16(head + 6), height = Read16(head + 8);
  if (width == 0 || height == 0 || !SkipColorTable(in, head[10])) return;
  ScanFrames(in, width, height, scan);
  if (scan.frames == 0 || !SeekFile(file, scan.sound_size)) return;
  // Saved: the mark follows the last whole frame and ends the file.
  std::uint8_t tail[kSavedMarkSize + 1];
  scan.saved = std::fread(tail, 1, sizeof tail, file) == kSavedMarkSize &&
               IsSavedMark(tail, scan.sound_size);
  std::clearerr(file);
}

}  // namespace

std::vector<std::string> FindRecordingFiles() {
  std::vector<std::string> paths;
  try {
    const std::string folder = RecordingFolder();
    std::vector<FolderFile> files;
    if (folder.empty()) return {};
    RemoveUnfinishedLockedFiles(folder, kRecordingPrefix, kRecordingSuffix);
    if (!ListFiles(folder, files)) return {};
    const std::string prefix = kRecordingPrefix, suffix = kRecordingSuffix;
    const auto not_recording = [&](const FolderFile& file) {
      const std::string& name = file.name;
      return name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
             name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0;
    };
    files.erase(std::remove_if(files.begin(), files.end(), not_recording), files.end());
    std::sort(files.begin(), files.end(), [](const FolderFile& a, const FolderFile& b) {
      return std::tie(a.modified, a.name) < std::tie(b.modified, b.name);
    });
    for (const FolderFile& file : files) paths.push_back(JoinPath(folder, file.name));
  } catch (const std::bad_alloc&) {
    // What was found before stands; the rest waits for the next start.
  }
  return paths;
}

RecordingScan ScanRecording(std::FILE* file) {
  RecordingScan scan;
  if (file == nullptr) return scan;
  try {
    Scan(file, scan);
  } catch (const std::exception&) {
    // Out of memory for the reader's few buffers: the frames found so far
    // stand.
    scan.saved = false;
  }
  return scan;
}

LeftRecording::~LeftRecording() { Close(); }

bool LeftRecording::Open(const std::string& utf8_path) {
  Close();
  file_ = OpenLockedFile(utf8_path);
  if (file_ == nullptr) return false;
  path_ = utf8_path;
  scan_ = ScanRecording(file_);
  return true;
}

bool LeftRecording::SaveTo(const std::string& utf8_path) {
  if (file_ == nullptr || scan_.frames == 0) return false;
  return WriteFileAtomically(utf8_path, [this](std::FILE* out) {
    std::vector<std::uint8_t> trailer;
    PutTrailer(trailer);
    return CopyBytes(file_, 0, scan_.sound_size, out) &&
           WriteBytes(out, trailer.data(), trailer.size());
  });
}

bool LeftRecording::Delete() {
  if (file_ == nullptr) return false;
  const bool removed = CloseAndRemoveFile(file_, path_);
  file_ = nullptr;
  Close();
  return removed;
}

void LeftRecording::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  path_.clear();
  scan_ = RecordingScan();
}

}  // namespace framelark
