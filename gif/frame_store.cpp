#include "gif/frame_store.h"

#include "gif/file_io.h"

namespace framelark {

FrameStore::~FrameStore() { Clear(); }

bool FrameStore::Append(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return true;
  if (file_ == nullptr && memory_.empty() && !file_failed_) {
    file_ = OpenTemporaryFile("framelark-frames");
    file_failed_ = file_ == nullptr;
  }
  if (file_ != nullptr) {
    // At the size stored, not at the file's end: a write that failed part
    // of the way may have left bytes there.
    if (!SeekFile(file_, size_) || !WriteBytes(file_, bytes.data(), bytes.size())) {
      std::clearerr(file_);
      return false;
    }
  } else {
    memory_.insert(memory_.end(), bytes.begin(), bytes.end());
  }
  size_ += bytes.size();
  return true;
}

bool FrameStore::CopyTo(std::FILE* out) {
  if (file_ == nullptr) {
    return memory_.empty() || WriteBytes(out, memory_.data(), memory_.size());
  }
  if (!SeekFile(file_, 0)) return false;
  std::vector<std::uint8_t> buffer(1 << 16);
  std::uint64_t left = size_;
  bool ok = true;
  while (ok && left > 0) {
    const std::size_t want = left < buffer.size() ? static_cast<std::size_t>(left) : buffer.size();
    const std::size_t got = std::fread(buffer.data(), 1, want, file_);
    ok = got == want && WriteBytes(out, buffer.data(), got);
    left -= got;
  }
  if (!ok) std::clearerr(file_);
  return ok;
}

void FrameStore::Clear() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  file_failed_ = false;
  std::vector<std::uint8_t>().swap(memory_);
  size_ = 0;
}

}  // namespace framelark
