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
#include <vector>

namespace framelark {

// The UTF-16 form of UTF-8 text and back; false (and `out` unspecified)
// when the text is not valid in its form: a byte sequence that is no UTF-8
// character, or half of a UTF-16 pair. Windows names files in UTF-16 and
// allows such halves in names, which then have no UTF-8 form.
bool Utf8ToUtf16(const std::string& utf8, std::u16string& out);
bool Utf16ToUtf8(const std::u16string& utf16, std::string& out);

// `name` inside `folder`, with the system's separator between them unless
// `folder` ends with one already; `name` alone when `folder` is empty.
std::string JoinPath(const std::string& folder, const std::string& name);

// The system's temporary folder (TMPDIR, TMP, TEMP, TEMPDIR or /tmp
// elsewhere), in UTF-8; empty when it is no folder or its name has no UTF-8
// form.
std::string TemporaryFolder();

// Makes `folder` and those above it that are missing. True when it is a
// folder after.
bool MakeFolders(const std::string& utf8_folder);

// A file in a folder: its UTF-8 name, and the time it was last written in
// the system's units (only for comparing with the times of other files).
struct FolderFile {
  std::string name;
  std::int64_t modified = 0;
};

// The files in `folder` (not the folders in it; links count as what they
// point at), in no particular order. On Windows names that have no UTF-8
// form are passed over; elsewhere a name is the bytes the system holds.
// False when the folder cannot be read.
bool ListFiles(const std::string& utf8_folder, std::vector<FolderFile>& files);

// fopen with a UTF-8 file name.
std::FILE* OpenFileUtf8(const std::string& utf8_path, const char* mode);

// A new, empty file in the system's temporary folder, open for reading and
// writing without a stdio buffer (so that a failed write never leaves bytes
// behind to be written later). The file has no name left that anything
// could find, or loses it when closed: it disappears with the FILE, and with
// the process if that ends first. nullptr when none can be made.
std::FILE* OpenTemporaryFile(const char* stem);

// A new file in `folder` (made first when missing) named `prefix`, a unique
// part and `suffix`, open for reading and writing without a stdio buffer,
// that no other process can write while it is open: on Windows it is shared
// for reading only; elsewhere it carries an exclusive lock, which
// OpenLockedFile respects. It keeps its name when the process ends, however
// that ends; the system then lets go of it. Its UTF-8 path goes to
// `utf8_path`. nullptr when none can be made.
std::FILE* CreateLockedFile(const std::string& folder, const std::string& prefix,
                            const std::string& suffix, std::string* utf8_path);

// Removes from `folder` what a process that ended while it made a locked
// file left behind. Elsewhere than on Windows a locked file is made under
// its name and ".new" first, and given its name once locked; a process ended
// in between leaves that first name, of an empty file, which nothing else
// removes. Such a name (made for `prefix`, a unique part, `suffix`) goes
// when its file is empty, no process holds it, and it was made more than a
// minute ago, long after any process still making it would have named it.
void RemoveUnfinishedLockedFiles(const std::string& folder, const std::string& prefix,
                                 const std::string& suffix);

// Opens an existing file for reading and writing, so that no other process
// can open it to write (nor, on Windows, to read) while it is open. nullptr
// when a process has it open in that way (a CreateLockedFile or
// OpenLockedFile of a process that still runs, this one included), when it
// no longer has a name, or when it cannot be opened.
std::FILE* OpenLockedFile(const std::string& utf8_path);

// Closes a file made or opened by the two above and removes it while it is
// still open, so that no other process opens it meanwhile. When it cannot
// be removed it is emptied, so that nothing in it is offered again. False
// when the name could not be removed.
bool CloseAndRemoveFile(std::FILE* file, const std::string& utf8_path);

// Writes `size` bytes at the file's position; false unless all were written.
bool WriteBytes(std::FILE* file, const void* data, std::size_t size);

// Moves the file's position to `offset` bytes from its start (past 2 GB too).
bool SeekFile(std::FILE* file, std::uint64_t offset);

// Cuts the file, or lengthens it with zeros, to `size` bytes (past 2 GB too);
// its position stays where it was.
bool TruncateFile(std::FILE* file, std::uint64_t size);

// Copies `size` bytes of `from`, starting `offset` bytes from its start, to
// the position of `to`. False on a read or write error, or when `from` ends
// first.
bool CopyBytes(std::FILE* from, std::uint64_t offset, std::uint64_t size, std::FILE* to);

// Hands what the C library buffers to the system and has the system put it
// on the disk.
bool FlushToDisk(std::FILE* file);

// The system's number of an open file, for SyncToDisk.
int FileNumber(std::FILE* file);

// Has the system put on the disk what it holds of the file `fd`. Uses
// nothing of the C library's stream over it, so another thread may write
// through the stream meanwhile without waiting.
bool SyncToDisk(int fd);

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
  // Runs in CreateLockedFile once the new file exists and before it is
  // locked: another process's step that falls in between.
  std::function<void()> after_create;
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
  // FlushToDisk and SyncToDisk calls made since the faults were set, failed
  // ones included.
  int flushes() const;
};

}  // namespace framelark
