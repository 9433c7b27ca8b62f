// The ordered format table: each file goes to the row its structure names,
// a structure beats a size, and what no row claims is refused with a reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "images/image_formats.h"
#include "tools/floppy_builder.h"

namespace {

// Says which LibDsk driver a file was sent to, and reads nothing.
fixture::Bytes with_header(std::string header, std::size_t size) {
  fixture::Bytes bytes(header.begin(), header.end());
  bytes.resize(size, 0);
  return bytes;
}

fixture::Bytes teledisk(bool good_crc) {
  fixture::Bytes header(77 * 4096, 0);  // also a raw image by its size
  const std::uint8_t fields[] = {'T', 'D', 0, 0, 0x15, 0, 0, 0, 0, 1};
  std::copy(fields, fields + sizeof fields, header.begin());
  std::uint16_t crc = 0;
  for (std::uint8_t byte : fields) {
    crc ^= static_cast<std::uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0xA097 : crc << 1);
  }
  if (!good_crc) crc ^= 1;
  header[10] = static_cast<std::uint8_t>(crc);
  header[11] = static_cast<std::uint8_t>(crc >> 8);
  return header;
}

fixture::Bytes fdi_of_sector_size(std::uint32_t sector_bytes) {
  fixture::Bytes image = fixture::Floppy(2).fdi(1);
  image[0x10] = static_cast<std::uint8_t>(sector_bytes);
  image[0x11] = static_cast<std::uint8_t>(sector_bytes >> 8);
  const std::uint32_t data = sector_bytes * 16 * 2;
  for (int i = 0; i < 4; ++i) image[0x0C + i] = static_cast<std::uint8_t>(data >> (8 * i));
  image.resize(4096 + data, 0);
  return image;
}

TEST(ImageFormats, EachFileGoesToTheRowItsStructureNames) {
  fixture::Floppy floppy(2);
  floppy.set_entry(1, "A", 0x0003);
  struct Case {
    const char* name;
    fixture::Bytes file;
    const char* refusal;  // nullptr: opened here
  };
  const Case cases[] = {
      {"D88", floppy.d88(), nullptr},
      {"raw", floppy.raw(77, 1), nullptr},
      {"raw of two tracks", floppy.raw(2, 1), "a raw file of 8192 bytes, not the size of any image of a Rupo floppy"},
      {"CFI", floppy.cfi(), nullptr},
      {"FDI", floppy.fdi(1), nullptr},
      {"FDI of 1,024-byte sectors", fdi_of_sector_size(1024), "an FDI image of sectors of 1024 bytes"},
      {"gzip of D88", fixture::gzip(floppy.d88()), nullptr},
      {"ImageDisk", floppy.imd(), nullptr},
      {"gzip of ImageDisk", fixture::gzip(floppy.imd()), nullptr},
      {"ImageDisk without the end of its comment", with_header("IMD 1.18 no end", 600), "cut short in its header"},
      {"TeleDisk", teledisk(true), nullptr},
      {"\"TD\" without the header's CRC is a raw image by its size", teledisk(false), nullptr},
      {"LDBS",
       with_header("LBS\x01"
                   "DSK\x02",
                   200),
       "an LDBS file without its track directory"},
      {"extended CPCEMU without sides", with_header("EXTENDED CPC DSK File\r\nDisk-Info\r\n", 512),
       "a CPCEMU image whose header is none"},
      {"CopyQM with a bad checksum", with_header("CQ\x14", 600), "not a floppy image"},
      {"bzip2", with_header("BZh91AY&SY", 100), "packed with bzip2"},
      {"SCP flux without tracks", with_header("SCP", 5000), "an SCP flux image with no track that can be read"},
      {"nothing at all", fixture::Bytes(), "not a floppy image"},
      {"a text file", with_header("just some text\n", 15), "not a floppy image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reason;
    std::string note;
    auto unit = images::open_image(c.file, images::ImageReaders{}, reason, note);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(unit) << reason;
    } else {
      EXPECT_FALSE(unit);
      EXPECT_NE(reason.find(c.refusal), std::string::npos) << reason;
    }
  }
}

}  // namespace

namespace {

// The README's table of formats follows the program's own table: a row for each format read.
TEST(ImageFormats, TheReadmeListsEveryFormatRead) {
  std::ifstream readme(std::string(RUPOTXT_SOURCE_DIR) + "/README.md");
  const std::string text((std::istreambuf_iterator<char>(readme)), {});
  ASSERT_FALSE(text.empty());
  for (const images::ImageFormat& format : images::image_formats()) {
    if (!format.is_read()) continue;
    EXPECT_NE(text.find(std::string("\n| ") + format.name + " | "), std::string::npos) << format.name;
  }
}

}  // namespace
