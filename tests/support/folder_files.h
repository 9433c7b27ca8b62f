#pragma once
// A folder's files as a test compares two runs' folders: every file by its path in the folder, with its bytes.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace testing_support {

inline void put(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string bytes_of(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Every file under a folder, by its path in it, with its bytes.
inline std::map<std::string, std::string> files_under(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).generic_string()] = bytes_of(entry.path());
  }
  return files;
}

// The export's records as compared: but for their date, which is the run's.
// Every date of a record, the export's and its runs', is the moment it ran.
inline void without_record_dates(std::map<std::string, std::string>& files) {
  const std::regex date("\"date\": \"[^\"]*\"");
  for (auto& [name, bytes] : files) {
    if (name.find("rupotxt.json") != std::string::npos) bytes = std::regex_replace(bytes, date, "\"date\": \"\"");
  }
}

}  // namespace testing_support
