#include "gif/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <share.h>
#else
#include <dirent.h>
#include <sys/file.h>
#include <time.h>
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
// Folders and the files in them: the C library's calls give the times of
// files in whole seconds only, which leaves the order of recording files
// made within a second to chance.
extern "C" __declspec(dllimport) unsigned long __stdcall GetFullPathNameW(const wchar_t* name,
                                                                          unsigned long size,
                                                                          wchar_t* full,
                                                                          wchar_t** file_part);
extern "C" __declspec(dllimport) unsigned long __stdcall GetTempPathW(unsigned long size,
                                                                      wchar_t* path);
extern "C" __declspec(dllimport) unsigned long __stdcall GetFileAttributesW(const wchar_t* name);
extern "C" __declspec(dllimport) int __stdcall CreateDirectoryW(const wchar_t* name,
                                                                void* security);
// WIN32_FIND_DATAW.
struct FindData {
  unsigned long attributes;
  unsigned long created[2], accessed[2], written[2];  // FILETIME: low, high
  unsigned long size_high, size_low, reserved0, reserved1;
  wchar_t name[260];
  wchar_t short_name[14];
};
static_assert(sizeof(FindData) == 592, "the layout of WIN32_FIND_DATAW");
extern "C" __declspec(dllimport) void* __stdcall FindFirstFileW(const wchar_t* pattern,
                                                                FindData* found);
extern "C" __declspec(dllimport) int __stdcall FindNextFileW(void* search, FindData* found);
extern "C" __declspec(dllimport) int __stdcall FindClose(void* search);
#endif

namespace framelark {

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

// Separators, and where the last part of a path, its name, starts.
#ifdef _WIN32
constexpr char kSeparator = '\\';
bool IsSeparator(char c) { return c == '/' || c == '\\'; }
// "C:" alone names the drive's current folder: "C:name" is a name in it.
bool IsDrive(const std::string& path) { return path.size() == 2 && path[1] == ':'; }
#else
constexpr char kSeparator = '/';
bool IsSeparator(char c) { return c == '/'; }
bool IsDrive(const std::string&) { return false; }
#endif

std::size_t NameStart(const std::string& path) {
  std::size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1])) --start;
  if (start == 0 && path.size() >= 2 && IsDrive(path.substr(0, 2))) start = 2;
  return start;
}

#ifdef _WIN32
using NativePath = std::wstring;

// The wide form of a UTF-8 path; false when it has none, or holds a NUL,
// which would end it early. Long absolute paths get the \\?\ form, the only
// one the system takes past MAX_PATH without a setting of the user's; that
// form is taken literally, so the path is first made whole, with
// backslashes and without . and .. parts.
bool Native(const std::string& utf8, NativePath& native) {
  std::u16string wide;
  if (utf8.find('\0') != std::string::npos || !Utf8ToUtf16(utf8, wide)) return false;
  native.assign(wide.begin(), wide.end());
  constexpr std::size_t kShortPathLimit = 240;  // MAX_PATH less room for a name
  if (native.size() < kShortPathLimit || native.rfind(L"\\\\?\\", 0) == 0) return true;
  const unsigned long size = GetFullPathNameW(native.c_str(), 0, nullptr, nullptr);
  if (size == 0) return true;
  std::wstring whole(size, L'\0');
  const unsigned long got = GetFullPathNameW(native.c_str(), size, whole.data(), nullptr);
  if (got == 0 || got >= size) return true;
  whole.resize(got);
  if (whole.rfind(L"\\\\", 0) == 0) {
    native = L"\\\\?\\UNC\\" + whole.substr(2);
  } else {
    native = L"\\\\?\\" + whole;
  }
  return true;
}

// The UTF-8 form of a name the system gave; false when it has none.
bool FromNative(const wchar_t* wide, std::size_t size, std::string& utf8) {
  return Utf16ToUtf8(std::u16string(wide, wide + size), utf8);
}

constexpr unsigned long kDirectoryAttribute = 0x10, kNoAttributes = 0xFFFFFFFFul;

bool IsFolder(const std::string& utf8) {
  NativePath native;
  if (!Native(utf8, native)) return false;
  const unsigned long attributes = GetFileAttributesW(native.c_str());
  return attributes != kNoAttributes && (attributes & kDirectoryAttribute) != 0;
}
bool MakeFolder(const std::string& utf8) {
  NativePath native;
  return Native(utf8, native) && CreateDirectoryW(native.c_str(), nullptr) != 0;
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

// False when the path holds a NUL, which would end it early.
bool Native(const std::string& utf8, NativePath& native) {
  if (utf8.find('\0') != std::string::npos) return false;
  native = utf8;
  return true;
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
bool MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }
// The lock of a locked file: taken without waiting, false when another open
// of the file holds it (in this process too).
bool TryLock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }
// The name a locked file is made under before it gets its own.
constexpr const char* kMakingSuffix = ".new";
// How old an unnamed locked file must be before RemoveUnfinishedLockedFiles
// takes it for one whose process ended.
constexpr std::int64_t kUnfinishedAfterNs = std::int64_t{60} * 1000000000;
// A locked file is made under a name of its own that no search for left
// files looks at, locked there, and only then given its name: no other
// process ever sees it unlocked.
int CreateNew(const NativePath& path, int flags, bool locked) {
  if (!locked) return ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | flags, 0666);
  const std::string making = path + kMakingSuffix;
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

// A new file named `head` (its folder and the start of its name), a unique
// part and `suffix`; its UTF-8 path goes to `utf8_path`. nullptr when none
// could be made.
std::FILE* CreateUniqueFile(const std::string& head, const std::string& suffix, int flags,
                            std::string& utf8_path, bool locked = false) {
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    utf8_path = head + UniqueSuffix() + suffix;
    NativePath native;
    if (!Native(utf8_path, native)) return nullptr;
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
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}
#endif

}  // namespace

bool Utf8ToUtf16(const std::string& utf8, std::u16string& out) {
  out.clear();
  out.reserve(utf8.size());
  const std::size_t size = utf8.size();
  for (std::size_t i = 0; i < size;) {
    std::uint32_t c = static_cast<unsigned char>(utf8[i]);
    std::size_t more = 0;
    std::uint32_t least = 0;  // the smallest character of this length
    if (c < 0x80) {
      out.push_back(static_cast<char16_t>(c));
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1, least = 0x80, c &= 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2, least = 0x800, c &= 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3, least = 0x10000, c &= 0x07;
    } else {
      return false;
    }
    if (size - i - 1 < more) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += more + 1;
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
  }
  return true;
}

bool Utf16ToUtf8(const std::u16string& utf16, std::string& out) {
  out.clear();
  out.reserve(utf16.size());
  const std::size_t size = utf16.size();
  for (std::size_t i = 0; i < size; ++i) {
    std::uint32_t c = utf16[i];
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      const std::uint32_t low = i + 1 < size ? utf16[i + 1] : 0;
      if (low < 0xDC00 || low > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return true;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  std::string path = folder;
  if (!IsSeparator(path.back()) && !IsDrive(path)) path += kSeparator;
  return path + name;
}

std::string TemporaryFolder() {
  std::string folder;
#ifdef _WIN32
  std::wstring wide(261, L'\0');
  for (;;) {
    const unsigned long size = GetTempPathW(static_cast<unsigned long>(wide.size()), wide.data());
    if (size == 0) return {};
    if (size < wide.size()) {
      wide.resize(size);
      break;
    }
    wide.resize(size + 1);
  }
  if (!FromNative(wide.data(), wide.size(), folder)) return {};
#else
  const char* from_environment = nullptr;
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    from_environment = std::getenv(name);
    if (from_environment != nullptr) break;
  }
  folder = from_environment != nullptr ? from_environment : "/tmp";
#endif
  return IsFolder(folder) ? folder : std::string();
}

bool MakeFolders(const std::string& utf8_folder) {
  std::string folder = utf8_folder;
  while (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
  if (folder.empty()) return false;
  if (IsFolder(folder)) return true;
  const std::size_t start = NameStart(folder);
  if (start > 0 && start < folder.size()) MakeFolders(folder.substr(0, start));
  // Made by another process meanwhile counts as made.
  return MakeFolder(folder) || IsFolder(folder);
}

bool ListFiles(const std::string& utf8_folder, std::vector<FolderFile>& files) {
  NativePath pattern;
#ifdef _WIN32
  if (utf8_folder.empty() || !Native(JoinPath(utf8_folder, "*"), pattern)) return false;
  FindData found;
  void* const search = FindFirstFileW(pattern.c_str(), &found);
  if (search == reinterpret_cast<void*>(-1)) {
    constexpr unsigned long kFileNotFound = 2;  // a folder without even "." in it
    return GetLastError() == kFileNotFound;
  }
  const std::unique_ptr<void, int(__stdcall*)(void*)> closer(search, FindClose);
  do {
    FolderFile file;
    if ((found.attributes & kDirectoryAttribute) != 0) continue;
    if (!FromNative(found.name, std::char_traits<wchar_t>::length(found.name), file.name)) continue;
    file.modified = static_cast<std::int64_t>((static_cast<std::uint64_t>(found.written[1]) << 32) |
                                              found.written[0]);
    files.push_back(std::move(file));
  } while (FindNextFileW(search, &found));
#else
  if (utf8_folder.empty() || !Native(utf8_folder, pattern)) return false;
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(pattern.c_str()), ::closedir);
  if (folder == nullptr) return false;
  while (const dirent* entry = ::readdir(folder.get())) {
    FolderFile file;
    file.name = entry->d_name;
    if (file.name == "." || file.name == "..") continue;
    struct stat info;
    if (::stat(JoinPath(utf8_folder, file.name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      continue;
    }
    file.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                    static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    files.push_back(std::move(file));
  }
#endif
  return true;
}

std::FILE* OpenFileUtf8(const std::string& utf8_path, const char* mode) {
  NativePath native;
  if (utf8_path.empty() || !Native(utf8_path, native)) return nullptr;
#ifdef _WIN32
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(native.c_str(), wide_mode.c_str());
#else
  return std::fopen(native.c_str(), mode);
#endif
}

std::FILE* OpenTemporaryFile(const char* stem) {
  const std::string folder = TemporaryFolder();
  if (folder.empty()) return nullptr;
  const std::string head = JoinPath(folder, std::string(stem) + "-");
  std::string path;
#ifdef _WIN32
  // Removed by the system when the last handle closes, also when the
  // process is ended.
  std::FILE* file = CreateUniqueFile(head, ".tmp", _O_TEMPORARY | _O_SHORT_LIVED, path);
  if (file == nullptr) return nullptr;
#else
  std::FILE* file = CreateUniqueFile(head, ".tmp", 0, path);
  if (file == nullptr) return nullptr;
  // Unlinked at once: the data lives while the file is open.
  RemoveNative(path);
#endif
  std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

std::FILE* CreateLockedFile(const std::string& folder, const std::string& prefix,
                            const std::string& suffix, std::string* utf8_path) {
  if (folder.empty() || !MakeFolders(folder)) return nullptr;
  std::FILE* file = CreateUniqueFile(JoinPath(folder, prefix), suffix, 0, *utf8_path, true);
  if (file == nullptr) return nullptr;
  std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

void RemoveUnfinishedLockedFiles(const std::string& folder, const std::string& prefix,
                                 const std::string& suffix) {
#ifdef _WIN32
  // A locked file is made under its own name, locked at once.
  (void)folder, (void)prefix, (void)suffix;
#else
  std::vector<FolderFile> files;
  if (folder.empty() || !ListFiles(folder, files)) return;
  const std::string ending = suffix + kMakingSuffix;
  for (const FolderFile& file : files) {
    const std::string& name = file.name;
    if (name.size() <= prefix.size() + ending.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - ending.size(), ending.size(), ending) != 0) {
      continue;
    }
    const std::string path = JoinPath(folder, name);
    // Held by a process that is making it now, or gone meanwhile.
    const int fd = OpenExclusive(path);
    if (fd < 0) continue;
    struct stat info;
    timespec now;
    if (::fstat(fd, &info) == 0 && info.st_size == 0 &&
        ::clock_gettime(CLOCK_REALTIME, &now) == 0) {
      const std::int64_t age =
          (static_cast<std::int64_t>(now.tv_sec) - static_cast<std::int64_t>(info.st_mtim.tv_sec)) *
              1000000000 +
          (static_cast<std::int64_t>(now.tv_nsec) -
           static_cast<std::int64_t>(info.st_mtim.tv_nsec));
      // Removed while locked, so that no process starts making under it.
      if (age > kUnfinishedAfterNs) ::unlink(path.c_str());
    }
    ::close(fd);
  }
#endif
}

std::FILE* OpenLockedFile(const std::string& utf8_path) {
  NativePath native;
  if (utf8_path.empty() || !Native(utf8_path, native)) return nullptr;
  const int fd = OpenExclusive(native);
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
    TruncateFile(file, 0);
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

bool TruncateFile(std::FILE* file, std::uint64_t size) {
  if (std::fflush(file) != 0) return false;
#ifdef _WIN32
  return _chsize_s(_fileno(file), static_cast<long long>(size)) == 0;
#else
  return ::ftruncate(::fileno(file), static_cast<off_t>(size)) == 0;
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
  NativePath native_from, native_to;
  if (!Native(from, native_from) || !Native(to, native_to)) return false;
#ifdef _WIN32
  constexpr unsigned long kReplaceExisting = 0x1, kWriteThrough = 0x8;
  return MoveFileExW(native_from.c_str(), native_to.c_str(), kReplaceExisting | kWriteThrough) != 0;
#else
  return std::rename(native_from.c_str(), native_to.c_str()) == 0;
#endif
}

bool RemoveFileUtf8(const std::string& utf8_path) {
  NativePath native;
  return !utf8_path.empty() && Native(utf8_path, native) && RemoveNative(native);
}

bool WriteFileAtomically(const std::string& utf8_path,
                         const std::function<bool(std::FILE*)>& write) {
  const std::size_t name_start = NameStart(utf8_path);
  if (name_start == utf8_path.size()) return false;  // no name, or no path at all
  const std::string folder = utf8_path.substr(0, name_start);
  std::string temp;
  std::FILE* out = CreateUniqueFile(folder + "~fl", ".tmp", 0, temp);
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
  SyncFolder(folder);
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
