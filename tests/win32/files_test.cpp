// The writer's files on Windows: a save into a path longer than MAX_PATH,
// made of Chinese names, is written, replaced and read back, and leaves no
// other file beside it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gif/gif_decoder.h"
#include "gif/gif_writer.h"
#include "tests/win32/test_support.h"

namespace platform::win32::testing {
namespace {

// The \\?\ form, so that the test's own calls reach past MAX_PATH whatever
// the program does.
std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

std::string Utf8(const std::wstring& wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::vector<std::uint8_t> ReadAll(const std::wstring& path) {
  std::vector<std::uint8_t> bytes;
  HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  std::uint8_t chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  CloseHandle(file);
  return bytes;
}

std::vector<std::wstring> Names(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Long(folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// The colour of every pixel of the saved picture's only frame, or 0 when it
// is not one frame of 8 x 6.
std::uint32_t OnlyColour(const std::wstring& path) {
  framelark::DecodedGif gif;
  const auto bytes = ReadAll(path);
  if (!framelark::DecodeGif(bytes, gif) || !gif.complete || gif.frames.size() != 1) return 0;
  const auto& image = gif.frames[0].image;
  if (image.width != 8 || image.height != 6) return 0;
  for (std::uint32_t p : image.pixels) {
    if (p != image.pixels[0]) return 0;
  }
  return image.pixels[0] & 0xFFFFFFu;
}

bool SaveOneColour(const std::string& utf8_path, std::uint32_t pixel) {
  framelark::GifMaker maker;
  framelark::AnimationInfo info;
  info.SetWidth(8);
  info.SetHeight(6);
  framelark::GifBegin(maker, info);
  framelark::FrameInfo frame;
  frame.SetDelay(10);
  framelark::GifAddFrame(maker, frame, 0, SolidBitmap(8, 6, pixel));
  return framelark::GifSave(maker, utf8_path);
}

TEST(FilesTest, SaveReachesPastMaxPathThroughChineseNames) {
  wchar_t temp[MAX_PATH + 1] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
  std::wstring base = temp;
  if (!base.empty() && base.back() == L'\\') base.pop_back();
  base += L"\\framelark-files-" + std::to_wstring(GetCurrentProcessId());
  // Three folders and a name of 60 characters "录" each.
  const std::wstring part(60, L'\x5F55');
  std::vector<std::wstring> folders = {base};
  for (int level = 0; level < 3; ++level) folders.push_back(folders.back() + L"\\" + part);
  for (const std::wstring& folder : folders) {
    ASSERT_TRUE(CreateDirectoryW(Long(folder).c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
  }
  const std::wstring target = folders.back() + L"\\" + part + L".gif";
  ASSERT_GT(target.size(), static_cast<std::size_t>(MAX_PATH));

  EXPECT_TRUE(SaveOneColour(Utf8(target), 0x20A040));
  EXPECT_EQ(OnlyColour(target), 0x20A040u);
  // Saved again over it: replaced, and nothing else left in the folder.
  EXPECT_TRUE(SaveOneColour(Utf8(target), 0xC03030));
  EXPECT_EQ(OnlyColour(target), 0xC03030u);
  EXPECT_EQ(Names(folders.back()), std::vector<std::wstring>{part + L".gif"});
  // The same path written with forward slashes and a "." part.
  std::wstring odd = folders[2] + L"\\.\\" + part + L"\\" + part + L".gif";
  for (wchar_t& c : odd) c = c == L'\\' ? L'/' : c;
  EXPECT_TRUE(SaveOneColour(Utf8(odd), 0x3060C0));
  EXPECT_EQ(OnlyColour(target), 0x3060C0u);
  EXPECT_EQ(Names(folders.back()).size(), 1u);

  DeleteFileW(Long(target).c_str());
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
    EXPECT_TRUE(RemoveDirectoryW(Long(*folder).c_str()));
  }
}

}  // namespace
}  // namespace platform::win32::testing
