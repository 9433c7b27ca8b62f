#pragma once
// The files other tools wrote, kept beside the repository and never in it: tests read them where they lie.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

inline const std::filesystem::path real_files =
    std::filesystem::path(RUPOTXT_SOURCE_DIR) / ".." / "shared" / "realdata";

// Why a test of them is skipped, one text for all, so that the run's summary names them together.
inline constexpr const char* real_files_missing = "the files other tools wrote are not beside the repository";

inline std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), {});
}

}  // namespace testing_support
