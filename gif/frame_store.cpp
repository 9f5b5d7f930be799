#include "gif/frame_store.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <system_error>

#include "gif/file_io.h"
#include "gif/writer_threads.h"

namespace framelark {

namespace {

std::mutex settings_mutex;
StoreSettings settings;

StoreSettings CurrentSettings() {
  std::lock_guard<std::mutex> lock(settings_mutex);
  return settings;
}

std::string FolderOf(const StoreSettings& s) {
  if (!s.folder.empty()) return s.folder;
  // Empty too when the temporary folder's name has no UTF-8 form: frames
  // then go to a temporary file without a name.
  const std::string temp = TemporaryFolder();
  if (temp.empty()) return {};
  return JoinPath(temp, "Framelark");
}

}  // namespace

constexpr std::uint8_t kSavedMarkHead[] = {0x21, 0xFF, 11,  'F', 'R', 'A', 'M', 'E',
                                           'L',  'R',  'K', 'S', 'A', 'V', 8};

std::vector<std::uint8_t> SavedMark(std::uint64_t saved_size) {
  std::vector<std::uint8_t> mark(std::begin(kSavedMarkHead), std::end(kSavedMarkHead));
  for (int i = 0; i < 8; ++i) mark.push_back(static_cast<std::uint8_t>(saved_size >> (8 * i)));
  mark.push_back(0);
  return mark;
}

bool IsSavedMark(const std::uint8_t* block, std::uint64_t at) {
  const std::vector<std::uint8_t> mark = SavedMark(at);
  return std::equal(mark.begin(), mark.end(), block);
}

std::string RecordingFolder() { return FolderOf(CurrentSettings()); }

ScopedStoreSettings::ScopedStoreSettings(const StoreSettings& set) {
  std::lock_guard<std::mutex> lock(settings_mutex);
  saved_ = settings;
  settings = set;
}

ScopedStoreSettings::~ScopedStoreSettings() {
  std::lock_guard<std::mutex> lock(settings_mutex);
  settings = saved_;
}

FrameStore::~FrameStore() { Clear(); }

void FrameStore::Open() {
  const StoreSettings s = CurrentSettings();
  file_ = CreateLockedFile(FolderOf(s), kRecordingPrefix, kRecordingSuffix, &path_);
  if (file_ != nullptr) {
    StartFlusher(FileNumber(file_), s.flush_interval_ms);
    return;
  }
  path_.clear();
  file_ = OpenTemporaryFile("framelark-frames");
  file_failed_ = file_ == nullptr;
}

bool FrameStore::Append(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return true;
  if (file_ == nullptr && memory_.empty() && !file_failed_) Open();
  if (file_ != nullptr) {
    // At the size stored, not at the file's end: a write that failed part
    // of the way may have left bytes there.
    if (!WriteAt(size_, bytes)) {
      // The file ends where the stored bytes do, so that a saved mark
      // written there later is its end.
      TruncateFile(file_, size_);
      return false;
    }
  } else {
    memory_.insert(memory_.end(), bytes.begin(), bytes.end());
  }
  size_ += bytes.size();
  return true;
}

bool FrameStore::WriteAt(std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
  if (!SeekFile(file_, offset) || !WriteBytes(file_, bytes.data(), bytes.size())) {
    std::clearerr(file_);
    return false;
  }
  unflushed_.store(true);
  // With no flusher the bytes go on the disk before the append returns.
  if (sync_writes_ && SyncToDisk(FileNumber(file_))) unflushed_.store(false);
  return true;
}

bool FrameStore::Overwrite(std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
  if (offset > size_ || bytes.size() > size_ - offset) return false;
  if (file_ != nullptr) {
    if (!WriteAt(offset, bytes)) return false;
  } else {
    std::copy(bytes.begin(), bytes.end(), memory_.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  return true;
}

bool FrameStore::CopyTo(std::FILE* out) {
  if (file_ == nullptr) {
    return memory_.empty() || WriteBytes(out, memory_.data(), memory_.size());
  }
  return CopyBytes(file_, 0, size_, out);
}

void FrameStore::MarkSaved() {
  if (file_ == nullptr || path_.empty() || size_ == 0) return;
  const std::vector<std::uint8_t> mark = SavedMark(size_);
  if (!SeekFile(file_, size_) || !WriteBytes(file_, mark.data(), mark.size())) {
    // Whatever part of it reached the file is no mark: the file is offered.
    std::clearerr(file_);
    TruncateFile(file_, size_);
    return;
  }
  // The mark counts only as the file's end: bytes a failed append left
  // past it go.
  TruncateFile(file_, size_ + mark.size());
  unflushed_.store(true);
}

void FrameStore::Clear() {
  StopFlusher();
  if (file_ != nullptr) {
    if (path_.empty()) {
      std::fclose(file_);  // a temporary file goes with its last handle
    } else {
      CloseAndRemoveFile(file_, path_);
    }
    file_ = nullptr;
  }
  path_.clear();
  file_failed_ = false;
  sync_writes_ = false;
  unflushed_.store(false);
  std::vector<std::uint8_t>().swap(memory_);
  size_ = 0;
}

void FrameStore::Leave() {
  StopFlusher();
  if (file_ != nullptr && !path_.empty()) {
    FlushToDisk(file_);
    std::fclose(file_);
    file_ = nullptr;
  }
  Clear();
}

void FrameStore::StartFlusher(int fd, int interval_ms) {
  flusher_stop_ = false;
  try {
    flusher_ = NewThread([this, fd, interval_ms] {
      std::unique_lock<std::mutex> lock(flusher_mutex_);
      while (!flusher_wake_.wait_for(lock, std::chrono::milliseconds(interval_ms),
                                     [this] { return flusher_stop_; })) {
        // Every append reaches the system at once: only the system's own
        // buffers are left to put on the disk, while appends go on. A sync
        // that fails is tried again next time.
        if (unflushed_.exchange(false) && !SyncToDisk(fd)) unflushed_.store(true);
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: the recording goes on, each append waiting for
    // the disk itself.
    sync_writes_ = true;
  }
}

void FrameStore::StopFlusher() {
  if (!flusher_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(flusher_mutex_);
    flusher_stop_ = true;
  }
  flusher_wake_.notify_all();
  flusher_.join();
}

}  // namespace framelark
