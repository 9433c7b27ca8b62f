// Writes the CP932 tables of the program (encoding/cp932_tables.h in the
// build tree) from glibc's iconv, so that the program decodes and encodes
// exactly as glibc does without calling iconv at run time.
// usage: make_cp932_tables OUTPUT_HEADER
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The one code point the bytes decode to, or 0 when they are not one CP932 character.
std::uint32_t decode(iconv_t to_utf32, const std::string& bytes) {
  iconv(to_utf32, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  std::uint32_t code_points[4] = {};
  char* out = reinterpret_cast<char*>(code_points);
  std::size_t out_left = sizeof code_points;
  if (iconv(to_utf32, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) || in_left != 0) return 0;
  return sizeof code_points - out_left == 4 ? code_points[0] : 0;
}

// The CP932 bytes of one code point (as a number, lead byte high), or 0.
unsigned encode(iconv_t from_utf32, std::uint32_t code_point) {
  iconv(from_utf32, nullptr, nullptr, nullptr, nullptr);
  char* in = reinterpret_cast<char*>(&code_point);
  std::size_t in_left = 4;
  unsigned char bytes[8] = {};
  char* out = reinterpret_cast<char*>(bytes);
  std::size_t out_left = sizeof bytes;
  if (iconv(from_utf32, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) || in_left != 0) return 0;
  const std::size_t length = sizeof bytes - out_left;
  if (length == 1) return bytes[0];
  if (length == 2) return static_cast<unsigned>(bytes[0] << 8 | bytes[1]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_cp932_tables OUTPUT_HEADER\n";
    return 64;
  }
  iconv_t to_utf32 = iconv_open("UTF-32LE", "CP932");
  iconv_t from_utf32 = iconv_open("CP932", "UTF-32LE");
  if (to_utf32 == reinterpret_cast<iconv_t>(-1) || from_utf32 == reinterpret_cast<iconv_t>(-1)) {
    std::cerr << "make_cp932_tables: this system's iconv has no CP932\n";
    return 1;
  }
  std::ofstream out(argv[1]);
  out << "// Made by make_cp932_tables from glibc's iconv; do not edit.\n#pragma once\n#include <cstdint>\n\n"
         "namespace encoding::cp932_tables {\n\n";
  out << "// Code point of each single byte, 0 where it is none (the zero byte is itself).\n"
         "inline constexpr std::uint16_t single[256] = {";
  for (int byte = 0; byte < 256; ++byte) {
    out << (byte % 16 == 0 ? "\n   " : "") << " " << decode(to_utf32, std::string(1, static_cast<char>(byte))) << ",";
  }
  out << "\n};\n\n";
  // The same characters as UTF-8, ready to copy: their length, then up to three bytes.
  out << "// UTF-8 of each two-byte character, [lead index][trail - 40h]: its length (0: none), then its bytes.\n"
         "// Lead index: 81h-9Fh are 0-30, E0h-FCh are 31-59.\n"
         "inline constexpr std::uint8_t pair_utf8[60][189][4] = {";
  for (int lead_index = 0; lead_index < 60; ++lead_index) {
    const int lead = lead_index < 31 ? 0x81 + lead_index : 0xE0 + lead_index - 31;
    out << "\n  {";
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const std::string bytes = {static_cast<char>(lead), static_cast<char>(trail)};
      std::uint32_t code_point = decode(to_utf32, bytes);
      if (code_point > 0xFFFF) code_point = 0;
      unsigned utf8[4] = {0, 0, 0, 0};
      if (code_point == 0) {
      } else if (code_point < 0x80) {
        utf8[0] = 1;
        utf8[1] = code_point;
      } else if (code_point < 0x800) {
        utf8[0] = 2;
        utf8[1] = 0xC0 | (code_point >> 6);
        utf8[2] = 0x80 | (code_point & 0x3F);
      } else {
        utf8[0] = 3;
        utf8[1] = 0xE0 | (code_point >> 12);
        utf8[2] = 0x80 | ((code_point >> 6) & 0x3F);
        utf8[3] = 0x80 | (code_point & 0x3F);
      }
      out << "{" << utf8[0] << "," << utf8[1] << "," << utf8[2] << "," << utf8[3] << "},";
    }
    out << "},";
  }
  out << "\n};\n\n";
  std::vector<std::uint32_t> reverse;
  for (std::uint32_t code_point = 0x80; code_point <= 0xFFFF; ++code_point) {
    if (code_point >= 0xD800 && code_point <= 0xDFFF) continue;
    const unsigned bytes = encode(from_utf32, code_point);
    if (bytes != 0) reverse.push_back(code_point << 16 | bytes);
  }
  out << "// Code point (high 16 bits) to CP932 bytes (low 16 bits, a single byte below 100h), by code point.\n"
         "inline constexpr std::uint32_t from_unicode["
      << reverse.size() << "] = {";
  for (std::size_t i = 0; i < reverse.size(); ++i) {
    out << (i % 8 == 0 ? "\n   " : "") << " 0x" << std::hex << reverse[i] << std::dec << ",";
  }
  out << "\n};\n\n}  // namespace encoding::cp932_tables\n";
  iconv_close(to_utf32);
  iconv_close(from_utf32);
  return out ? 0 : 1;
}
