// Files named by UTF-8 paths on every platform (never the ANSI code page),
// and the file operations of the frame store and the save. Every write,
// flush and rename of theirs goes through here, where a test can make it
// fail as a full or failing disk would (FileFaults below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace framelark {

// fopen with a UTF-8 file name.
std::FILE* OpenFileUtf8(const std::string& utf8_path, const char* mode);

// A new, empty file in the system's temporary folder, open for reading and
// writing without a stdio buffer (so that a failed write never leaves bytes
// behind to be written later). The file has no name left that anything
// could find, or loses it when closed: it disappears with the FILE, and with
// the process if that ends first. nullptr when none can be made.
std::FILE* OpenTemporaryFile(const char* stem);

// Writes `size` bytes at the file's position; false unless all were written.
bool WriteBytes(std::FILE* file, const void* data, std::size_t size);

// Moves the file's position to `offset` bytes from its start (past 2 GB too).
bool SeekFile(std::FILE* file, std::uint64_t offset);

// Hands what the C library buffers to the system and has the system put it
// on the disk.
bool FlushToDisk(std::FILE* file);

// Replaces `to` with `from` in one step (an existing `to` is overwritten).
bool RenameFileUtf8(const std::string& from, const std::string& to);

// Removes a file; false when it could not be removed.
bool RemoveFileUtf8(const std::string& utf8_path);

// Writes the file at `utf8_path` as a whole or not at all: `write` fills a
// new file with a short name of its own in the same folder, which is put on
// the disk and then renamed over `utf8_path`. When anything fails (`write`
// returns false, the disk is full, the rename is refused) the file that was
// at `utf8_path`, if any, stays as it was and the new file is removed; the
// same when `write` throws, and the exception goes on to the caller.
bool WriteFileAtomically(const std::string& utf8_path,
                         const std::function<bool(std::FILE*)>& write);

// Faults a test makes happen in the operations above. Writes are counted
// from the moment the faults are set, over every file.
struct FileFaults {
  // The write that fails first, 1 for the next one; 0 for none.
  int failing_write = 0;
  // Bytes of that write that still reach the file before it fails.
  std::size_t partial_bytes = 0;
  // Every write after the failing one fails too, as on a full disk.
  bool later_writes_fail = false;
  bool flush_fails = false;
  bool rename_fails = false;
};

// Sets the faults (and restarts the count of writes) until the object ends.
class ScopedFileFaults {
 public:
  explicit ScopedFileFaults(const FileFaults& faults);
  ~ScopedFileFaults();
  ScopedFileFaults(const ScopedFileFaults&) = delete;
  ScopedFileFaults& operator=(const ScopedFileFaults&) = delete;
  // Writes made since the faults were set, failed ones included.
  int writes() const;
};

}  // namespace framelark
