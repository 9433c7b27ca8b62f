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
      {"nothing at all", fixture::Bytes(), "an empty file"},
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

namespace {

// An APRIDISK record: the item, its compression, a 16-byte header, the data's size, head, sector, cylinder.
fixture::Bytes apridisk_record(std::uint32_t item, std::uint16_t compression, const fixture::Bytes& data, int head,
                               int sector, int cylinder) {
  fixture::Bytes record(16 + data.size(), 0);
  std::copy(data.begin(), data.end(), record.begin() + 16);
  for (int i = 0; i < 4; ++i) record[i] = static_cast<std::uint8_t>(item >> (8 * i));
  record[4] = static_cast<std::uint8_t>(compression);
  record[5] = static_cast<std::uint8_t>(compression >> 8);
  record[6] = 16;
  for (int i = 0; i < 4; ++i) record[8 + i] = static_cast<std::uint8_t>(data.size() >> (8 * i));
  record[12] = static_cast<std::uint8_t>(head);
  record[13] = static_cast<std::uint8_t>(sector);
  record[14] = static_cast<std::uint8_t>(cylinder);
  return record;
}

}  // namespace

// APRIDISK, which this machine's LibDsk cannot write (dsktrans crashes on it): its records read under their IDs,
// whole or repeated, a deleted record and a comment passed over, a file cut short read up to its cut.
TEST(ImageFormats, ApriDiskRecordsReadUnderTheirIds) {
  const std::string signature("ACT Apricot disk image\x1a\x04", 24);
  fixture::Bytes file(signature.begin(), signature.end());
  file.resize(128, 0);
  fixture::Bytes whole(256);
  for (int i = 0; i < 256; ++i) whole[i] = static_cast<std::uint8_t>(i);
  const auto add = [&](const fixture::Bytes& record) { file.insert(file.end(), record.begin(), record.end()); };
  add(apridisk_record(0xE31D0003, 0x9E90, fixture::Bytes{'m', 'e', 0}, 0, 0, 0));       // the creator
  add(apridisk_record(0xE31D0001, 0x9E90, whole, 0, 5, 0));                             // cylinder 0, sector 5
  add(apridisk_record(0xE31D0001, 0x3E5A, fixture::Bytes{0x00, 0x01, 0xE5}, 0, 6, 3));  // 256 bytes of E5h
  add(apridisk_record(0xE31D0000, 0x9E90, fixture::Bytes(256, 0x11), 0, 7, 3));         // deleted: not a sector
  add(apridisk_record(0xE31D0002, 0x9E90, fixture::Bytes{'c', 0}, 0, 0, 0));            // the comment
  std::string reason, note;
  auto unit = images::open_image(file, images::ImageReaders{}, reason, note);
  ASSERT_TRUE(unit) << reason;
  std::uint8_t bytes[256];
  EXPECT_EQ(unit->read_sector({0, 0, 5, 1}, bytes), 0);
  EXPECT_EQ(std::memcmp(bytes, whole.data(), 256), 0);
  EXPECT_EQ(unit->read_sector({3, 0, 6, 1}, bytes), 0);
  EXPECT_TRUE(std::all_of(bytes, bytes + 256, [](std::uint8_t b) { return b == 0xE5; }));
  EXPECT_EQ(unit->read_sector({3, 0, 7, 1}, bytes), 0xC0);  // the track holds sector 6 only
  EXPECT_EQ(unit->read_sector({4, 0, 1, 1}, bytes), 0xE0);
  // Cut inside the first sector's data: no sector is whole, and the file is refused for it.
  file.resize(128 + 16 + 3 + 16 + 100);
  auto cut = images::open_image(file, images::ImageReaders{}, reason, note);
  ASSERT_FALSE(cut);
  EXPECT_NE(reason.find("without a sector that can be read"), std::string::npos) << reason;
}
