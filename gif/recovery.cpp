#include "gif/recovery.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "gif/file_io.h"
#include "gif/frame_store.h"
#include "gif/gif_blocks.h"
#include "gif/little_endian.h"
#include "gif/lzw.h"

namespace framelark {
namespace fs = std::filesystem;

namespace {

// The frames of this many bytes at the end of the file are decoded, not
// only walked through: what a power cut damages is what had not reached
// the disk, the last seconds of the recording, and a damaged frame may
// still have the shape of a whole one.
constexpr std::uint64_t kDecodedTail = std::uint64_t{32} << 20;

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
  // A chain of sub-blocks up to its terminator; the payload goes to `out`
  // when given. False when the file ends first.
  bool SubBlocks(std::vector<std::uint8_t>* out) {
    for (;;) {
      std::uint8_t size = 0;
      if (!Byte(size)) return false;
      if (size == 0) return true;
      if (out == nullptr) {
        if (!Skip(size)) return false;
      } else {
        const std::size_t at = out->size();
        out->resize(at + size);
        if (!Read(out->data() + at, size)) return false;
      }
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

}  // namespace

std::vector<std::string> FindRecordingFiles() {
  const std::string folder = RecordingFolder();
  std::vector<std::pair<fs::file_time_type, std::string>> found;
  std::error_code error;
  if (folder.empty()) return {};
  fs::directory_iterator it(fs::u8path(folder), error);
  if (error) return {};
  const std::string prefix = kRecordingPrefix, suffix = kRecordingSuffix;
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().u8string();
    if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    if (!entry.is_regular_file(error)) continue;
    const fs::file_time_type time = entry.last_write_time(error);
    found.emplace_back(error ? fs::file_time_type() : time, entry.path().u8string());
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& f : found) paths.push_back(std::move(f.second));
  return paths;
}

LeftRecording::~LeftRecording() { Close(); }

bool LeftRecording::Open(const std::string& utf8_path) {
  Close();
  file_ = OpenLockedFile(utf8_path);
  if (file_ == nullptr) return false;
  path_ = utf8_path;
  try {
    Scan();
  } catch (const std::bad_alloc&) {
    // A frame too large to check in this machine's memory ends what is
    // offered; the frames before it stand.
  }
  return true;
}

void LeftRecording::Scan() {
  frames_ = 0;
  sound_size_ = 0;
  std::error_code error;
  const std::uint64_t file_size = fs::file_size(fs::u8path(path_), error);
  if (error || !SeekFile(file_, 0)) return;
  FileReader in(file_);
  std::uint8_t head[13];
  if (!in.Read(head, sizeof head)) return;
  if (std::memcmp(head, "GIF89a", 6) != 0 && std::memcmp(head, "GIF87a", 6) != 0) return;
  const int width = Read16(head + 6), height = Read16(head + 8);
  if (width == 0 || height == 0 || !SkipColorTable(in, head[10])) return;

  std::vector<std::uint8_t> codes;
  std::vector<std::uint8_t> pixels;
  for (;;) {
    const std::uint64_t start = in.offset();
    std::uint8_t introducer = 0;
    if (!in.Byte(introducer)) return;
    if (introducer == 0x21) {
      std::uint8_t label = 0;
      if (!in.Byte(label) || !in.SubBlocks(nullptr)) return;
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
    const bool decode = file_size - std::min(file_size, start) <= kDecodedTail;
    codes.clear();
    if (!in.SubBlocks(decode ? &codes : nullptr)) return;
    if (decode) {
      const std::size_t count = static_cast<std::size_t>(w) * h;
      // The k-th code after a clear stands for at most k pixels, so codes
      // that cannot fill the frame mark it damaged before any buffer for it
      // is made: a damaged head may claim a frame of 65535 x 65535.
      const std::uint64_t most_codes = codes.size() * 8 / (min_code_size + 1u);
      if (count > most_codes * (most_codes + 1) / 2) return;
      pixels.resize(count);
      if (LzwDecode(codes.data(), codes.size(), min_code_size, pixels.data(), count) != count) {
        return;
      }
    }
    ++frames_;
    sound_size_ = in.offset();
  }
}

bool LeftRecording::SaveTo(const std::string& utf8_path) {
  if (file_ == nullptr || frames_ == 0) return false;
  return WriteFileAtomically(utf8_path, [this](std::FILE* out) {
    std::vector<std::uint8_t> trailer;
    PutTrailer(trailer);
    return CopyBytes(file_, 0, sound_size_, out) && WriteBytes(out, trailer.data(), trailer.size());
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
  frames_ = 0;
  sound_size_ = 0;
}

}  // namespace framelark
