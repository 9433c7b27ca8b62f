/*
 * Holds one image at a time: expect posts its read and sum to the lane, and take waits for that
 * work, then moves the result out.
 */
#include "images/read_ahead.h"

#include <new>

namespace images {

void ReadAhead::expect(const std::string& path) {
  // The posted work writes these members with no lock, so they are touched only after the wait.
  lane_.wait();
  path_ = path;
  read_well_ = false;
  bytes_ = {};
  sha256_.clear();
  lane_.post([this] {
    try {
      std::string reason;
      read_well_ = read_(path_, bytes_, reason);
      if (read_well_) sha256_ = sum_(bytes_.data(), bytes_.size());
    } catch (const std::bad_alloc&) {
      read_well_ = false;  // read again when it is opened, and said then
      bytes_ = {};
    }
  });
}

bool ReadAhead::take(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& sha256) {
  lane_.wait();
  if (path_.empty() || path != path_) return false;
  path_.clear();
  const bool taken = read_well_;
  if (taken) {
    bytes = std::move(bytes_);
    sha256 = std::move(sha256_);
  }
  bytes_ = {};
  return taken;
}

}  // namespace images
