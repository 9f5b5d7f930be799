// Where encoded frames wait until the picture is saved: a recording file in
// a folder of the program's own in the user's temporary folder, so that
// memory does not grow with the length of a recording and a recording
// outlives a program that ends before it was saved (gif/recovery.h finds it
// at the next start). The file is locked while the store has it: no other
// process writes it, and another copy of the program leaves it alone. It is
// removed when the store is cleared. When no such file can be made, the
// frames go to a temporary file without a name, and when there is none
// either, they stay in memory.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace framelark {

// Where recording files are kept and how often they are put on the disk.
struct StoreSettings {
  // Empty: the folder "Framelark" in the user's temporary folder.
  std::string folder;
  // What is appended reaches the disk at most this long after.
  int flush_interval_ms = 2000;
};

// The folder that recording files go to now.
std::string RecordingFolder();
// Recording files are named kRecordingPrefix, a unique part, kRecordingSuffix.
inline constexpr const char* kRecordingPrefix = "recording-";
inline constexpr const char* kRecordingSuffix = ".gif";

// The block a recording file ends with while every frame in it is saved:
// an application extension, which any reader of the file passes over,
// holding the size of the file up to it. It sits past the stored bytes, so
// the next frame writes over it and no saved picture carries it.
inline constexpr std::size_t kSavedMarkSize = 24;
std::vector<std::uint8_t> SavedMark(std::uint64_t saved_size);
// True when `block` (kSavedMarkSize bytes) is the mark of a file whose
// first `at` bytes were saved.
bool IsSavedMark(const std::uint8_t* block, std::uint64_t at);

// Tests keep their recordings in folders of their own: the settings hold
// for stores made until the object ends.
class ScopedStoreSettings {
 public:
  explicit ScopedStoreSettings(const StoreSettings& settings);
  ~ScopedStoreSettings();
  ScopedStoreSettings(const ScopedStoreSettings&) = delete;
  ScopedStoreSettings& operator=(const ScopedStoreSettings&) = delete;

 private:
  StoreSettings saved_;
};

class FrameStore {
 public:
  FrameStore() = default;
  ~FrameStore();
  FrameStore(const FrameStore&) = delete;
  FrameStore& operator=(const FrameStore&) = delete;

  // Appends encoded bytes right after those stored so far, in one write
  // that reaches the system at once. False when they could not be stored
  // (the disk is full): what was stored before stays, and whatever part of
  // these bytes reached the file is cut off again (or, when even that
  // fails, overwritten by the next append and left out of CopyTo).
  bool Append(const std::vector<std::uint8_t>& bytes);
  // Writes `bytes` over stored bytes from `offset` on, which must lie within
  // what is stored. False when they could not be written; the stored bytes
  // may then hold part of them.
  bool Overwrite(std::uint64_t offset, const std::vector<std::uint8_t>& bytes);
  // Writes everything stored so far to `out`. False on a read or write error.
  bool CopyTo(std::FILE* out);
  // Notes in the recording file, after what is stored, that all of it was
  // saved: a program that ends before the next Append leaves a file that the
  // next start removes instead of offering. The mark ends the file. Nothing
  // without a recording file; a failed write leaves the file as one to
  // offer.
  void MarkSaved();
  // Drops the stored bytes and removes the file.
  void Clear();
  // Puts what is stored on the disk and lets go of the recording file
  // without removing it, so that the next start of the program finds it;
  // the store is empty after. Frames kept in memory or in a temporary file
  // without a name cannot outlive the program and are dropped.
  void Leave();
  std::uint64_t size() const { return size_; }
  bool UsesFile() const { return file_ != nullptr; }

 private:
  void Open();
  // Writes `bytes` into the recording file at `offset`, in one write that
  // reaches the system at once.
  bool WriteAt(std::uint64_t offset, const std::vector<std::uint8_t>& bytes);
  // While a recording file is open, a thread puts what was appended on the
  // disk every flush interval. When the system gives no thread, every write
  // is put on the disk before it returns instead.
  void StartFlusher(int fd, int interval_ms);
  void StopFlusher();

  std::FILE* file_ = nullptr;
  std::string path_;
  bool file_failed_ = false;
  std::vector<std::uint8_t> memory_;
  std::uint64_t size_ = 0;

  std::thread flusher_;
  std::mutex flusher_mutex_;
  std::condition_variable flusher_wake_;
  bool flusher_stop_ = false;
  std::atomic<bool> unflushed_{false};
  // No flusher runs: WriteAt puts each write on the disk.
  bool sync_writes_ = false;
};

}  // namespace framelark
