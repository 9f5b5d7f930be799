#include "gif/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <share.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

#ifdef _WIN32
// The one system call the C library has no form of: a rename that replaces
// its target in one step.
extern "C" __declspec(dllimport) int __stdcall MoveFileExW(const wchar_t* existing,
                                                           const wchar_t* replacement,
                                                           unsigned long flags);
// _commit would hold the C library's lock of the file, and with it every
// write, while the disk works.
extern "C" __declspec(dllimport) int __stdcall FlushFileBuffers(void* file);
// Recording files are opened with the right to delete them, which the C
// library's opens do not ask for, so that they are removed while still open.
extern "C" __declspec(dllimport) void* __stdcall CreateFileW(const wchar_t* name,
                                                             unsigned long access,
                                                             unsigned long share, void* security,
                                                             unsigned long disposition,
                                                             unsigned long flags, void* model);
extern "C" __declspec(dllimport) int __stdcall SetFileInformationByHandle(void* file, int kind,
                                                                          void* info,
                                                                          unsigned long size);
extern "C" __declspec(dllimport) int __stdcall CloseHandle(void* handle);
extern "C" __declspec(dllimport) unsigned long __stdcall GetLastError();
#endif

namespace framelark {
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Faults set by tests.

std::atomic<bool> faults_set{false};
std::mutex faults_mutex;
FileFaults faults;

// Runs the test's step between the making of a locked file and its lock.
void AfterCreate() {
  if (!faults_set.load(std::memory_order_acquire)) return;
  std::function<void()> step;
  {
    std::lock_guard<std::mutex> lock(faults_mutex);
    step = faults.after_create;
  }
  if (step) step();
}
int writes_seen = 0;
int flushes_seen = 0;

enum class WriteFault { kNone, kFail };

// Counts a write of `size` bytes and tells how many of them may go out.
WriteFault CheckWrite(std::size_t& size) {
  if (!faults_set.load(std::memory_order_acquire)) return WriteFault::kNone;
  std::lock_guard<std::mutex> lock(faults_mutex);
  const int n = ++writes_seen;
  if (faults.failing_write <= 0 || n < faults.failing_write) return WriteFault::kNone;
  if (n > faults.failing_write && !faults.later_writes_fail) return WriteFault::kNone;
  size = n == faults.failing_write ? std::min(size, faults.partial_bytes) : 0;
  return WriteFault::kFail;
}

bool FlushFails() {
  if (!faults_set.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(faults_mutex);
  ++flushes_seen;
  return faults.flush_fails;
}

bool RenameFails() {
  if (!faults_set.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(faults_mutex);
  return faults.rename_fails;
}

// ---------------------------------------------------------------------------
// Names.

// A name part that differs between calls and between processes.
std::string UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  const auto now =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  const unsigned long long local = reinterpret_cast<std::uintptr_t>(&counter);
  const unsigned long long mixed =
      (now ^ (local << 7) ^ (static_cast<unsigned long long>(counter.fetch_add(1)) << 40)) *
      0x9E3779B97F4A7C15ull;
  char text[16];
  std::snprintf(text, sizeof text, "%08llx", (mixed >> 32) & 0xFFFFFFFFull);
  return text;
}

// How many names a new file tries before giving up.
constexpr int kNameTries = 16;

#ifdef _WIN32
using NativePath = std::wstring;

// The wide form of a UTF-8 path. Long absolute paths get the \\?\ form,
// the only one the system takes past MAX_PATH without a setting of the
// user's; that form is taken literally, so the path is first made whole,
// with backslashes and without . and .. parts.
NativePath Native(const std::string& utf8) {
  const fs::path path = fs::u8path(utf8);
  std::wstring wide = path.wstring();
  constexpr std::size_t kShortPathLimit = 240;  // MAX_PATH less room for a name
  if (wide.size() < kShortPathLimit || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  std::error_code error;
  const fs::path whole = fs::absolute(path, error);
  if (error) return wide;
  wide = whole.lexically_normal().make_preferred().wstring();
  if (wide.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + wide.substr(2);
  return L"\\\\?\\" + wide;
}

constexpr unsigned long kReadWriteDelete = 0x80000000ul | 0x40000000ul | 0x00010000ul;
constexpr unsigned long kShareRead = 1, kCreateNew = 1, kOpenExisting = 3;
constexpr unsigned long kNormalFile = 0x80;
constexpr unsigned long kFileExists = 80, kAlreadyExists = 183;

// A descriptor over a handle of CreateFileW; -1 (errno set) when it failed.
int DescriptorOf(void* handle) {
  if (handle == reinterpret_cast<void*>(-1)) {
    const unsigned long error = GetLastError();
    errno = error == kFileExists || error == kAlreadyExists ? EEXIST : EACCES;
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (fd < 0) CloseHandle(handle);
  return fd;
}

// A new file at `path` that did not exist before, open for writing and
// reading; `flags` adds to the open flags. A locked file is shared with
// other processes for reading only, and is made and locked in one step.
// -1 when it exists or fails.
int CreateNew(const NativePath& path, int flags, bool locked) {
  if (locked) {
    const int fd = DescriptorOf(CreateFileW(path.c_str(), kReadWriteDelete, kShareRead, nullptr,
                                            kCreateNew, kNormalFile, nullptr));
    if (fd >= 0) AfterCreate();
    return fd;
  }
  return _wsopen(path.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | flags, _SH_DENYNO,
                 _S_IREAD | _S_IWRITE);
}
// An existing file shared with nobody; -1 while another process has it
// open (or it cannot be opened), also once it is being deleted.
int OpenExclusive(const NativePath& path) {
  return DescriptorOf(
      CreateFileW(path.c_str(), kReadWriteDelete, 0, nullptr, kOpenExisting, kNormalFile, nullptr));
}
// Has the system remove the file when its handle closes; from now on no
// other process can open it.
bool DeleteOnClose(std::FILE* file) {
  unsigned char remove = 1;  // FILE_DISPOSITION_INFO
  constexpr int kFileDispositionInfo = 4;
  return SetFileInformationByHandle(reinterpret_cast<void*>(_get_osfhandle(_fileno(file))),
                                    kFileDispositionInfo, &remove, sizeof remove) != 0;
}
std::FILE* StreamOf(int fd) { return _fdopen(fd, "w+b"); }
void CloseFd(int fd) { _close(fd); }
bool RemoveNative(const NativePath& path) { return _wunlink(path.c_str()) == 0; }
#else
using NativePath = std::string;

NativePath Native(const std::string& utf8) { return utf8; }
// The lock of a locked file: taken without waiting, false when another open
// of the file holds it (in this process too).
bool TryLock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }
// A locked file is made under a name of its own that no search for left
// files looks at, locked there, and only then given its name: no other
// process ever sees it unlocked.
int CreateNew(const NativePath& path, int flags, bool locked) {
  if (!locked) return ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | flags, 0666);
  const std::string making = path + ".new";
  const int fd = ::open(making.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | flags, 0600);
  if (fd < 0) return -1;
  AfterCreate();
  // link, unlike rename, never replaces a file that has the name already.
  if (!TryLock(fd) || ::link(making.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(making.c_str());
    ::close(fd);
    errno = error == EWOULDBLOCK ? EEXIST : error;
    return -1;
  }
  ::unlink(making.c_str());
  return fd;
}
int OpenExclusive(const NativePath& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  struct stat info;
  // A file removed between the open and the lock has no name left: another
  // process dealt with it.
  if (!TryLock(fd) || ::fstat(fd, &info) != 0 || info.st_nlink == 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}
std::FILE* StreamOf(int fd) { return ::fdopen(fd, "w+b"); }
void CloseFd(int fd) { ::close(fd); }
bool RemoveNative(const NativePath& path) { return ::unlink(path.c_str()) == 0; }
#endif

// A new file in `folder` named `prefix`, a unique part and `suffix`; its
// UTF-8 path goes to `utf8_path`. nullptr when none could be made.
std::FILE* CreateUniqueFile(const fs::path& folder, const std::string& prefix,
                            const std::string& suffix, int flags, std::string& utf8_path,
                            bool locked = false) {
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string name = prefix + UniqueSuffix() + suffix;
    utf8_path = (folder / fs::u8path(name)).u8string();
    const NativePath native = Native(utf8_path);
    const int fd = CreateNew(native, flags, locked);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    std::FILE* file = StreamOf(fd);
    if (file == nullptr) {
      CloseFd(fd);
      RemoveNative(native);
      return nullptr;
    }
    return file;
  }
  return nullptr;
}

#ifndef _WIN32
// The new file takes the permissions of the one it replaces, so that a
// private picture stays private.
void KeepPermissions(std::FILE* file, const std::string& utf8_path) {
  struct stat existing;
  if (::stat(utf8_path.c_str(), &existing) == 0) {
    ::fchmod(::fileno(file), existing.st_mode & 07777);
  }
}

// Puts the folder's new entry on the disk too, so that the rename lasts.
void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}
#endif

}  // namespace

std::FILE* OpenFileUtf8(const std::string& utf8_path, const char* mode) {
  if (utf8_path.empty()) return nullptr;
#ifdef _WIN32
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(Native(utf8_path).c_str(), wide_mode.c_str());
#else
  return std::fopen(utf8_path.c_str(), mode);
#endif
}

std::FILE* OpenTemporaryFile(const char* stem) {
  std::error_code error;
  const fs::path folder = fs::temp_directory_path(error);
  if (error) return nullptr;
  std::string path;
#ifdef _WIN32
  // Removed by the system when the last handle closes, also when the
  // process is ended.
  std::FILE* file = CreateUniqueFile(folder, std::string(stem) + "-", ".tmp",
                                     _O_TEMPORARY | _O_SHORT_LIVED, path);
  if (file == nullptr) return nullptr;
#else
  std::FILE* file = CreateUniqueFile(folder, std::string(stem) + "-", ".tmp", 0, path);
  if (file == nullptr) return nullptr;
  // Unlinked at once: the data lives while the file is open.
  RemoveNative(path);
#endif
  std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

std::FILE* CreateLockedFile(const std::string& folder, const std::string& prefix,
                            const std::string& suffix, std::string* utf8_path) {
  if (folder.empty()) return nullptr;
  const fs::path where = fs::u8path(folder);
  std::error_code error;
  fs::create_directories(where, error);
  if (error) return nullptr;
  std::FILE* file = CreateUniqueFile(where, prefix, suffix, 0, *utf8_path, true);
  if (file == nullptr) return nullptr;
  std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

std::FILE* OpenLockedFile(const std::string& utf8_path) {
  if (utf8_path.empty()) return nullptr;
  const int fd = OpenExclusive(Native(utf8_path));
  if (fd < 0) return nullptr;
  std::FILE* file = StreamOf(fd);
  if (file == nullptr) {
    CloseFd(fd);
    return nullptr;
  }
  std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

bool CloseAndRemoveFile(std::FILE* file, const std::string& utf8_path) {
  // Removed while the lock still keeps other processes away, so that no
  // copy of the program that starts meanwhile finds it.
#ifdef _WIN32
  bool removed = DeleteOnClose(file);
#else
  bool removed = RemoveFileUtf8(utf8_path);
#endif
  if (!removed) {
    // A file that stays is emptied: with no whole frame left, the next
    // start removes it without offering it.
    std::fflush(file);
#ifdef _WIN32
    _chsize_s(_fileno(file), 0);
#else
    if (::ftruncate(::fileno(file), 0) != 0) {
    }
#endif
  }
  std::fclose(file);
#ifdef _WIN32
  if (!removed) removed = RemoveFileUtf8(utf8_path);
#endif
  return removed;
}

bool WriteBytes(std::FILE* file, const void* data, std::size_t size) {
  std::size_t allowed = size;
  const WriteFault fault = CheckWrite(allowed);
  if (fault == WriteFault::kNone) return std::fwrite(data, 1, size, file) == size;
  if (allowed > 0) std::fwrite(data, 1, allowed, file);
  return false;
}

bool SeekFile(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
#else
  return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool CopyBytes(std::FILE* from, std::uint64_t offset, std::uint64_t size, std::FILE* to) {
  if (!SeekFile(from, offset)) return false;
  std::vector<std::uint8_t> buffer(
      static_cast<std::size_t>(std::min<std::uint64_t>(size, 1 << 16)));
  std::uint64_t left = size;
  bool ok = true;
  while (ok && left > 0) {
    const std::size_t want = left < buffer.size() ? static_cast<std::size_t>(left) : buffer.size();
    const std::size_t got = std::fread(buffer.data(), 1, want, from);
    ok = got == want && WriteBytes(to, buffer.data(), got);
    left -= got;
  }
  if (!ok) std::clearerr(from);
  return ok;
}

bool FlushToDisk(std::FILE* file) { return std::fflush(file) == 0 && SyncToDisk(FileNumber(file)); }

int FileNumber(std::FILE* file) {
#ifdef _WIN32
  return _fileno(file);
#else
  return ::fileno(file);
#endif
}

bool SyncToDisk(int fd) {
  if (FlushFails()) return false;
#ifdef _WIN32
  return FlushFileBuffers(reinterpret_cast<void*>(_get_osfhandle(fd))) != 0;
#else
  return ::fsync(fd) == 0;
#endif
}

bool RenameFileUtf8(const std::string& from, const std::string& to) {
  if (RenameFails()) return false;
#ifdef _WIN32
  constexpr unsigned long kReplaceExisting = 0x1, kWriteThrough = 0x8;
  return MoveFileExW(Native(from).c_str(), Native(to).c_str(), kReplaceExisting | kWriteThrough) !=
         0;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

bool RemoveFileUtf8(const std::string& utf8_path) {
  return !utf8_path.empty() && RemoveNative(Native(utf8_path));
}

bool WriteFileAtomically(const std::string& utf8_path,
                         const std::function<bool(std::FILE*)>& write) {
  if (utf8_path.empty()) return false;
  const fs::path target = fs::u8path(utf8_path);
  if (!target.has_filename()) return false;
  std::string temp;
  std::FILE* out = CreateUniqueFile(target.parent_path(), "~fl", ".tmp", 0, temp);
  if (out == nullptr) return false;
#ifndef _WIN32
  KeepPermissions(out, utf8_path);
#endif
  bool ok = false;
  try {
    ok = write(out);
  } catch (...) {
    std::fclose(out);
    RemoveFileUtf8(temp);
    throw;
  }
  ok = ok && FlushToDisk(out);
  ok = std::fclose(out) == 0 && ok;
  if (!ok || !RenameFileUtf8(temp, utf8_path)) {
    RemoveFileUtf8(temp);
    return false;
  }
#ifndef _WIN32
  SyncFolder(target.parent_path());
#endif
  return true;
}

ScopedFileFaults::ScopedFileFaults(const FileFaults& set) {
  std::lock_guard<std::mutex> lock(faults_mutex);
  faults = set;
  writes_seen = 0;
  flushes_seen = 0;
  faults_set.store(true, std::memory_order_release);
}

ScopedFileFaults::~ScopedFileFaults() {
  std::lock_guard<std::mutex> lock(faults_mutex);
  faults_set.store(false, std::memory_order_release);
  faults = FileFaults();
}

int ScopedFileFaults::writes() const {
  std::lock_guard<std::mutex> lock(faults_mutex);
  return writes_seen;
}

int ScopedFileFaults::flushes() const {
  std::lock_guard<std::mutex> lock(faults_mutex);
  return flushes_seen;
}

}  // namespace framelark
