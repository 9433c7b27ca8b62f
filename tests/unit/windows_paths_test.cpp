// Paths as the Windows build hands them to Windows: verbatim (\\?\) and whole, so that a file is a file whatever
// its name (NUL.img, LPT1.d88), and a folder's name loses its last dots and blanks everywhere alike.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "windows/wide_text.h"

namespace {

std::wstring current_folder() {
  wchar_t current[32768];
  const DWORD length = GetCurrentDirectoryW(32768, current);
  std::wstring folder(current, length);
  if (folder.back() == L'\\') folder.pop_back();
  return L"\\\\?\\" + folder;
}

TEST(WindowsPaths, AreVerbatimAndWhole) {
  const std::wstring here = current_folder();
  const struct {
    const char* path;
    bool under_the_current_folder;
    const wchar_t* windows;
  } cases[] = {
      {"NUL.img", true, L"\\NUL.img"},
      {"box/LPT1.d88", true, L"\\box\\LPT1.d88"},
      {"ex /full", true, L"\\ex\\full"},
      {"out.../a. /b", true, L"\\out\\a\\b"},
      {"a/./b/../c/", true, L"\\a\\c"},
      {"C:\\box\\..\\disk.d88", false, L"\\\\?\\C:\\disk.d88"},
      {"C:/", false, L"\\\\?\\C:\\"},
      {"C:\\..", false, L"\\\\?\\C:\\"},
      {"\\\\server\\share\\box\\..\\disk.d88", false, L"\\\\?\\UNC\\server\\share\\disk.d88"},
      {"\\\\?\\C:\\as it is. ", false, L"\\\\?\\C:\\as it is. "},
      {"\\\\.\\COM5", false, L"\\\\.\\COM5"},
      {"C:disk.d88", false, L"C:disk.d88"},
      {"", false, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::wstring expected = c.under_the_current_folder ? here : std::wstring();
    expected.append(c.windows);
    EXPECT_EQ(windows::windows_path(c.path), expected);
  }
  // A path rooted on the current folder's drive (\\?\ and its letter).
  std::wstring on_this_drive(here, 0, 6);
  on_this_drive.append(L"\\disk.d88");
  EXPECT_EQ(windows::windows_path("\\disk.d88"), on_this_drive);
}

}  // namespace
