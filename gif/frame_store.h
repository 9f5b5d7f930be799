// Where encoded frames wait until the picture is saved: a temporary file,
// so that memory does not grow with the length of a recording. When no
// temporary file can be made, the frames stay in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace framelark {

class FrameStore {
 public:
  FrameStore() = default;
  ~FrameStore();
  FrameStore(const FrameStore&) = delete;
  FrameStore& operator=(const FrameStore&) = delete;

  // Appends encoded bytes right after those stored so far. False when they
  // could not be stored (the disk is full): what was stored before stays,
  // and whatever part of these bytes reached the file is overwritten by the
  // next append or left out of CopyTo.
  bool Append(const std::vector<std::uint8_t>& bytes);
  // Writes everything stored so far to `out`. False on a read or write error.
  bool CopyTo(std::FILE* out);
  // Drops the stored bytes and the temporary file.
  void Clear();
  std::uint64_t size() const { return size_; }
  bool UsesFile() const { return file_ != nullptr; }

 private:
  std::FILE* file_ = nullptr;
  bool file_failed_ = false;
  std::vector<std::uint8_t> memory_;
  std::uint64_t size_ = 0;
};

}  // namespace framelark
