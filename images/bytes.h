#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace images {

// Multi-byte fields of image files; the caller has checked that the bytes are there.
inline std::uint16_t get_u16le(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t get_u32le(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void put_u16le(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}
inline void put_u32le(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// True when [offset, offset + length) lies within a file of size bytes.
inline bool fits(std::size_t offset, std::size_t length, std::size_t size) {
  return offset <= size && length <= size - offset;
}

// Whether the file begins with length bytes of signature (its terminator among them, where it counts).
inline bool starts_with(const std::vector<std::uint8_t>& file, const char* signature, std::size_t length) {
  return file.size() >= length && std::memcmp(file.data(), signature, length) == 0;
}
inline bool starts_with(const std::vector<std::uint8_t>& file, const char* signature) {
  return starts_with(file, signature, std::strlen(signature));
}

// A CRC-16 of that polynomial, high bit first: CCITT's 1021h for a floppy's records, A097h for TeleDisk's header.
// The table gives the CRC a byte adds for each value of the register's top byte.
template <std::uint16_t polynomial>
inline constexpr std::array<std::uint16_t, 256> crc16_table = [] {
  std::array<std::uint16_t, 256> table{};
  for (unsigned top = 0; top < 256; ++top) {
    auto crc = static_cast<std::uint16_t>(top << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ polynomial : crc << 1);
    table[top] = crc;
  }
  return table;
}();
template <std::uint16_t polynomial>
std::uint16_t crc16(const std::uint8_t* bytes, std::size_t length, std::uint16_t crc) {
  for (std::size_t i = 0; i < length; ++i)
    crc =
        static_cast<std::uint16_t>(crc << 8 ^ crc16_table<polynomial>[static_cast<std::uint8_t>(crc >> 8 ^ bytes[i])]);
  return crc;
}

}  // namespace images
