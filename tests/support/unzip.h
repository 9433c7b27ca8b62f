#pragma once
// Unpacks the files of a zip archive (stored or deflated, as every zip tool writes them), for tests of real
// captures that come packed.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

inline std::map<std::string, std::vector<std::uint8_t>> unzip(const std::vector<std::uint8_t>& archive) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  const auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(archive[at] | archive[at + 1] << 8); };
  const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  // The local headers, one after the other: "PK\3\4", then sizes, the name and the data.
  for (std::size_t at = 0; at + 30 <= archive.size() && u32(at) == 0x04034B50;) {
    const std::uint32_t method = u16(at + 8);
    const std::uint32_t packed = u32(at + 18);
    const std::uint32_t size = u32(at + 22);
    const std::size_t name_length = u16(at + 26);
    const std::size_t extra_length = u16(at + 28);
    const std::size_t data = at + 30 + name_length + extra_length;
    if (data + packed > archive.size()) break;
    const std::string name(reinterpret_cast<const char*>(archive.data() + at + 30), name_length);
    std::vector<std::uint8_t> bytes(size);
    if (method == 0) {
      std::memcpy(bytes.data(), archive.data() + data, size);
    } else if (method == 8) {
      z_stream stream{};
      inflateInit2(&stream, -MAX_WBITS);  // raw deflate, no zlib header
      stream.next_in = const_cast<Bytef*>(archive.data() + data);
      stream.avail_in = packed;
      stream.next_out = bytes.data();
      stream.avail_out = size;
      inflate(&stream, Z_FINISH);
      inflateEnd(&stream);
    }
    if (!name.empty() && name.back() != '/') files[name] = std::move(bytes);
    at = data + packed;
  }
  return files;
}

}  // namespace testing_support
