#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/work_lane.h"

namespace images {

// The bytes and SHA-256 of the image the program opens next, read on a lane of their own while it works on the
// disk before: a box of images goes as fast as its documents are written. One image is held at a time.
class ReadAhead {
 public:
  using Read = std::function<bool(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& reason)>;
  using Sum = std::function<std::string(const std::uint8_t* bytes, std::size_t length)>;
  // Images larger than this are not read ahead: a flux file takes far longer to decode than to read, and is
  // not held twice.
  static constexpr std::size_t most_bytes = 4 << 20;

  ReadAhead(platform::WorkLane& lane, Read read, Sum sum) : lane_(lane), read_(std::move(read)), sum_(std::move(sum)) {}
  ~ReadAhead() { lane_.wait(); }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Starts reading the file of that path, dropping what was read ahead and not taken.
  void expect(const std::string& path);
  // The bytes read ahead of that path and their SHA-256; false when they were not (not expected, or the read
  // failed: it is read again, and says why).
  bool take(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& sha256);

 private:
  platform::WorkLane& lane_;
  Read read_;
  Sum sum_;
  std::string path_;
  bool read_well_ = false;
  std::vector<std::uint8_t> bytes_;
  std::string sha256_;
};

}  // namespace images
