#pragma once
#include <string>
#include <vector>

// Windows speaks UTF-16 through its wide API: the program's names and paths are UTF-8, made wide at each call.
namespace windows {

std::wstring wide(const std::string& utf8);
std::string utf8_of(const wchar_t* text, int length = -1);
// A path as Windows takes it: wide, its slashes its own, no separator at its end (but a drive's root's).
std::wstring windows_path(const std::string& path);
// The C library's error number that means what the last Windows error means (ENOENT, EEXIST, EACCES...).
int errno_of_last_error();

// The command line as Windows has it, in UTF-16, made UTF-8: every argument, the program's name first.
std::vector<std::string> command_line_arguments();

}  // namespace windows
