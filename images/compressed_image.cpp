/*
 * Recognises packed files by their first bytes, unpacks gzip in memory and refuses the other
 * packers with a message that names them. packer_of does the matching for both identify functions
 * and is asked again about the unpacked data, so only one layer is ever removed. What gunzip
 * yields then goes to open_image with the same readers.
 */
#include "images/compressed_image.h"
#include "images/image_formats.h"

#include <zlib.h>

#include <cstring>

namespace images {
namespace {

// The length is stored because a signature may contain a zero byte: the sixth of xz's is one, and
// strlen would stop at 5.
struct PackerSignature {
  const char* bytes;
  std::size_t length;
  const char* name;
};

constexpr PackerSignature packer_signatures[] = {
    {"\x1f\x8b", 2, "gzip"},
    {"BZh", 3, "bzip2"},
    {"\xfd"
     "7zXZ\x00",
     6, "xz"},
    {"\x28\xb5\x2f\xfd", 4, "Zstandard"},
    {"\x76\xff", 2, "Squeeze"},
    {"PK\x03\x04", 4, "zip"},
    {"7z\xbc\xaf\x27\x1c", 6, "7-Zip"},
    {"Rar!\x1a\x07", 6, "RAR"},
};

}  // namespace

const char* packer_of(const std::vector<std::uint8_t>& file) {
  for (const PackerSignature& signature : packer_signatures) {
    if (file.size() >= signature.length && std::memcmp(file.data(), signature.bytes, signature.length) == 0) {
      return signature.name;
    }
  }
  return nullptr;
}

bool gunzip(const std::vector<std::uint8_t>& packed, std::vector<std::uint8_t>& image, std::size_t limit,
            std::string& reason) {
  image.clear();
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  if (inflateInit2(&stream, 15 + 32) != Z_OK) {  // 32: a gzip header, checked by zlib
    reason = "cannot unpack it: zlib did not start";
    return false;
  }
  stream.next_in = const_cast<Bytef*>(packed.data());
  stream.avail_in = static_cast<uInt>(packed.size());
  std::uint8_t chunk[65536];
  int result = Z_OK;
  for (;;) {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    result = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = sizeof chunk - stream.avail_out;
    // Tested before the chunk is added, so image never grows beyond limit.
    if (image.size() + produced > limit) {
      inflateEnd(&stream);
      reason = "gzip-packed, and unpacks to more than " + std::to_string(limit / (1024 * 1024)) +
               " MB, far more than any floppy image";
      image.clear();
      return false;
    }
    image.insert(image.end(), chunk, chunk + produced);
    if (result == Z_STREAM_END) {
      if (stream.avail_in == 0) break;
      // The reset leaves next_in and avail_in alone, so the next member is read from where this
      // one ended. Leftover bytes that form no member make inflate fail, and the whole file then
      // counts as damaged.
      inflateReset(&stream);  // a file may hold several gzip members one after the other
      continue;
    }
    if (result != Z_OK) break;
    // Used-up input alone is no end: a full chunk can leave output pending inside zlib, so the
    // loop goes on until a call produces nothing.
    if (stream.avail_in == 0 && produced == 0) {
      result = Z_BUF_ERROR;  // the file ends in the middle of its data
      break;
    }
  }
  inflateEnd(&stream);
  if (result != Z_STREAM_END) {
    reason = "gzip-packed, but damaged or cut short";
    image.clear();
    return false;
  }
  return true;
}

Claim identify_gzip(const std::vector<std::uint8_t>& file, std::string&) {
  return packer_of(file) != nullptr && std::strcmp(packer_of(file), "gzip") == 0 ? Claim::mine : Claim::not_mine;
}

std::unique_ptr<FloppyUnit> open_gzip(std::vector<std::uint8_t> file, const ImageReaders& readers, std::string& reason,
                                      std::string& note) {
  std::vector<std::uint8_t> image;
  if (!gunzip(file, image, largest_image, reason)) return nullptr;
  file.clear();
  if (packer_of(image) != nullptr) {
    reason = std::string("gzip-packed, and what it holds is packed again (") + packer_of(image) + ")";
    return nullptr;
  }
  auto floppy = open_image(std::move(image), readers, reason, note);
  if (!floppy) reason = "gzip-packed: " + reason;
  return floppy;
}

// A gzip file is refused here as well, since packer_of names it too; identify_gzip has to be asked
// first.
Claim identify_other_packer(const std::vector<std::uint8_t>& file, std::string& reason) {
  const char* packer = packer_of(file);
  if (packer == nullptr) return Claim::not_mine;
  reason = std::string("packed with ") + packer + "; unpack it first";
  return Claim::refused;
}

}  // namespace images
