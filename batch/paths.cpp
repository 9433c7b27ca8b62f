#include "batch/paths.h"

#include <filesystem>

namespace batch {
namespace {

// A path as the library takes UTF-8: never through the system's code page, which on Windows is not UTF-8 (a
// Japanese Windows' is 932) and would take the names' bytes for other characters.
std::filesystem::path path_of_utf8(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

std::string file_name_in(const std::string& path) { return utf8_of(path_of_utf8(path).filename()); }

std::string folder_in(const std::string& path) { return utf8_of(path_of_utf8(path).parent_path()); }

// A disk's own folder: the image's name without its extension, control bytes made "_".
std::string folder_name_of(const std::string& disk) {
  if (disk == "-") return "stdin";
  std::string name = file_name_in(disk);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  // What FAT, exFAT and Windows shares refuse, in the host's names (UTF-8 on these systems).
  std::string safe;
  for (const char byte : name) {
    if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) {
      safe += '_';
    } else if (const char* form = full_width_of(byte, false)) {
      safe += form;
    } else {
      safe += byte;
    }
  }
  name = safe;
  if (name.empty() || name == "." || name == "..") name = "disk";
  // Windows drops a name's last dots and blanks, and takes CON, NUL, COM1... for devices.
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.back() = '_';
  return is_device_name(name) ? name + "_" : name;
}

const char* full_width_of(char byte, bool shift_jis) {
  struct Form {
    char refused;
    const char* shift_jis;
    const char* utf8;
  };
  static constexpr Form forms[] = {{'*', "\x81\x96", "\uFF0A"}, {'?', "\x81\x48", "\uFF1F"},
                                   {':', "\x81\x46", "\uFF1A"}, {'"', "\xFA\x57", "\uFF02"},
                                   {'<', "\x81\x83", "\uFF1C"}, {'>', "\x81\x84", "\uFF1E"},
                                   {'|', "\x81\x62", "\uFF5C"}, {'\\', "\x81\x5F", "\uFF3C"}};
  for (const Form& form : forms) {
    if (form.refused == byte) return shift_jis ? form.shift_jis : form.utf8;
  }
  return nullptr;
}

bool is_device_name(const std::string& stem) {
  std::string upper;
  for (const char byte : stem) upper += static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - 32 : byte);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) && upper[3] >= '1' &&
         upper[3] <= '9';
}

// The folder as given, without the slashes at its end that would double in the paths shown.
std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? folder + name : folder + "/" + name;
}

}  // namespace batch
