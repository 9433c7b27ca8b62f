/*
 * Builds a one-sided floppy in memory and writes it out in many image formats. A Floppy starts
 * with 16 empty 256-byte sectors on each cylinder; set_entry() and write_document() fill them, and
 * set_status(), remove_sector(), add_record() and add_retry_copy() make it irregular. The image
 * writers are const and take the sectors as they are at the call, so changes have to come first.
 * Some copy sector by sector with IDs and status; cfi(), fdi() and dcp() go through raw(), which
 * keeps only the data of plain sectors.
 */
#include "tools/floppy_builder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <stdexcept>
// clang-format off
#if !defined(_WIN32)
#include <libdsk.h>  // the tools' images in LibDsk's own formats: not in the Windows build
#endif
#include <zlib.h>
// clang-format on

#include "encoding/shift_jis.h"
#include "images/lzhuf.h"
#include "tools/encoding.h"

namespace fixture {
namespace {

void put_u16(Bytes& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
void put_u32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Shift_JIS lead and trail byte back to the JIS X 0208 row and cell.
std::uint16_t shift_jis_to_jis(std::uint8_t lead, std::uint8_t trail) {
  // Each lead byte covers two rows, and a trail byte from 9Fh up means the second. 82 A0: 2 * (82h
  // - 70h) = 24h and A0h - 7Eh = 22h, so 2422h; 83 41 gives 2522h. Trail bytes skip 7Fh, hence 20h
  // instead of 1Fh above it.
  int row = 2 * (lead - (lead <= 0x9F ? 0x70 : 0xB0)) - (trail < 0x9F ? 1 : 0);
  int cell = trail >= 0x9F ? trail - 0x7E : trail - (trail >= 0x80 ? 0x20 : 0x1F);
  return static_cast<std::uint16_t>((row << 8) | cell);
}

}  // namespace

Bytes jis_pair(std::uint16_t jis) {
  return {static_cast<std::uint8_t>(jis & 0xFF), static_cast<std::uint8_t>(jis >> 8)};
}

// The characters are swapped, and bit 7 of the second byte tells the pair from a JIS one, whose
// row is at most 7Eh. 'A' and 'B' give 42 C1. The first character has to be 7-bit, as its own bit
// 7 would be lost in the mark.
Bytes half_width_pair(std::uint8_t first, std::uint8_t second) {
  return {second, static_cast<std::uint8_t>(first | 0x80)};
}

std::string shift_jis(const std::string& utf8) {
  std::string result;
  if (!tools::utf8_to_cp932(utf8, result)) throw std::runtime_error("no Shift_JIS form: " + utf8);
  return result;
}

// Appends to pairs rather than replacing it. A character without a CP932 form is found before
// anything is added, but a control byte, such as a tab or carriage return, can return false with
// the text before it already in pairs.
bool encode_text(const std::string& utf8, Bytes& pairs) {
  std::string bytes;
  if (!tools::utf8_to_cp932(utf8, bytes)) return false;
  std::string single;  // the pending run of single-byte characters
  // Has to run before a line end or a two-byte character is added, or the waiting characters would
  // land behind it. 'A' alone becomes 20 C1.
  auto flush_single = [&]() {
    if (single.size() % 2 != 0) single += ' ';
    for (std::size_t i = 0; i < single.size(); i += 2) {
      const Bytes pair =
          half_width_pair(static_cast<std::uint8_t>(single[i]), static_cast<std::uint8_t>(single[i + 1]));
      pairs.insert(pairs.end(), pair.begin(), pair.end());
    }
    single.clear();
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (byte == '\n') {
      flush_single();
      pairs.insert(pairs.end(), line_end_pair.begin(), line_end_pair.end());
    } else if (encoding::is_shift_jis_lead(byte) && i + 1 < bytes.size()) {
      flush_single();
      const Bytes pair = jis_pair(shift_jis_to_jis(byte, static_cast<std::uint8_t>(bytes[i + 1])));
      pairs.insert(pairs.end(), pair.begin(), pair.end());
      ++i;
    } else if (byte < 0x20) {
      return false;  // a control byte would end the run
    } else {
      // Only the second byte of a pair can be a half-width kana.
      if (byte >= 0x80 && single.size() % 2 == 0) single += ' ';
      // 'A' and then kana B1 share a pair, B1 C1. A kana at the start of a pair follows an added
      // space: B1 A0.
      single += static_cast<char>(byte);
    }
  }
  flush_single();
  return true;
}

// Position 0 is cylinder 0, record 5, where set_entry() starts the directory. Records count from
// 1, 16 to a cylinder: position 12 is 16 from the start, so cylinder 1, record 1.
void walk_position(std::uint16_t start, int& cylinder, int& record) {
  const int from_start = start + 4;
  cylinder = from_start / 16;
  record = from_start % 16 + 1;
}

Floppy::Floppy(int cylinders) : cylinders_(cylinders), tracks_(cylinders) {
  for (int c = 0; c < cylinders; ++c) {
    for (int r = 1; r <= 16; ++r) {
      tracks_[c].push_back({static_cast<std::uint8_t>(c), 0, static_cast<std::uint8_t>(r), 1, Bytes(256, 0)});
    }
  }
}

// Finds a sector by its ID, not its place: one whose ID names another cylinder or head is passed
// over, and of two equal IDs the first wins. The pointer holds only until add_record() or
// remove_sector() changes the track.
SectorRecord* Floppy::record(int cylinder, int record) {
  if (cylinder < 0 || cylinder >= cylinders_) return nullptr;
  for (SectorRecord& sector : tracks_[cylinder]) {
    if (sector.record == record && sector.cylinder == cylinder && sector.head == 0) return &sector;
  }
  return nullptr;
}

const SectorRecord* Floppy::record(int cylinder, int record) const {
  return const_cast<Floppy*>(this)->record(cylinder, record);
}

std::uint8_t* Floppy::sector(int cylinder, int record_number) {
  SectorRecord* found = record(cylinder, record_number);
  if (found == nullptr) throw std::out_of_range("no such sector in the fixture");
  return found->data.data();
}

// A sector has eight entries of 32 bytes, so set_entry() puts document 10 in record 6, at byte 64.
// A name over 8 bytes is cut, a shorter one filled with zeros. The start goes in high byte first,
// unlike the fields of put_u16().
void write_directory_entry(std::uint8_t* directory_sector, int document, const std::string& name, std::uint16_t start) {
  std::uint8_t* entry = directory_sector + (document % 8) * 32;
  std::memset(entry, 0, 8);
  std::memcpy(entry, name.data(), name.size() < 8 ? name.size() : 8);
  entry[0x12] = static_cast<std::uint8_t>(start >> 8);
  entry[0x13] = static_cast<std::uint8_t>(start & 0xFF);
}

void Floppy::set_entry(int document, const std::string& name, std::uint16_t start) {
  write_directory_entry(sector(0, 5 + document / 8), document, name, start);
}

// 300 bytes from position 12 take all of cylinder 1, record 1 and 44 bytes of record 2, whose rest
// keeps what it had. Running into a missing sector throws, with the earlier sectors already
// written.
void Floppy::write_document(std::uint16_t start, const Bytes& pairs) {
  int cylinder = 0;
  int record_number = 0;
  walk_position(start, cylinder, record_number);
  for (std::size_t at = 0; at < pairs.size(); at += 256) {
    const std::size_t length = pairs.size() - at < 256 ? pairs.size() - at : 256;
    std::memcpy(sector(cylinder, record_number), pairs.data() + at, length);
    if (++record_number > 16) {
      record_number = 1;
      ++cylinder;
    }
  }
}

// The sector has to exist. imd() and teledisk() act on B0h, a CRC error, and C0h, no data; d88()
// and the NFD writers copy the byte as it is.
void Floppy::set_status(int cylinder, int record_number, std::uint8_t status) {
  record(cylinder, record_number)->status = status;
}

// Goes by the record number alone, whatever cylinder or head the ID names, and takes away the
// first match; with none, nothing changes.
void Floppy::remove_sector(int cylinder, int record_number) {
  auto& track = tracks_[cylinder];
  for (auto it = track.begin(); it != track.end(); ++it) {
    if (it->record == record_number) {
      track.erase(it);
      return;
    }
  }
}

// An ID can be there twice: record() then finds the earlier sector, while in raw() the later one
// overwrites it.
void Floppy::add_record(int cylinder, const SectorRecord& sector) { tracks_[cylinder].push_back(sector); }

Bytes Floppy::d88(const D88Options& options) const {
  // The header is 20h bytes and a table of 4-byte offsets: 160 entries end at 2A0h, 164 at 2B0h.
  // Other counts get the longer header and must not pass 164.
  const std::size_t header = options.table_entries == 160 ? 0x2A0 : 0x2B0;
  Bytes image(header, 0);
  std::memcpy(image.data(), "RUPO", 4);
  image[0x1B] = options.media;
  std::vector<std::size_t> offsets(options.table_entries, 0);
  for (int c = 0; c < cylinders_; ++c) {
    // Normally a cylinder has an entry for each side, so cylinder 3 is entry 6 and the odd entries
    // stay unused; index_by_cylinder makes it entry 3. Cylinders past the table are left out.
    const std::size_t index = options.index_by_cylinder ? c : c * 2;
    if (index >= offsets.size()) break;
    offsets[index] = image.size();
    for (const SectorRecord& sector : tracks_[c]) {
      const std::size_t at = image.size();
      image.resize(at + 16 + sector.data.size(), 0);
      image[at] = sector.cylinder;
      image[at + 1] = sector.head;
      image[at + 2] = sector.record;
      image[at + 3] = sector.size_code;
      put_u16(image, at + 4, static_cast<std::uint32_t>(tracks_[c].size()));
      image[at + 7] = sector.deleted;
      image[at + 8] = sector.status;
      put_u16(image, at + 0x0E, static_cast<std::uint32_t>(sector.data.size()));
      std::memcpy(image.data() + at + 16, sector.data.data(), sector.data.size());
    }
  }
  // The total size is known only now, and with it the end that unused entries can point to in
  // place of 0.
  put_u32(image, 0x1C, static_cast<std::uint32_t>(image.size()));
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    std::size_t offset = offsets[i];
    if (offset == 0 && options.unused_offsets_at_disk_end) offset = image.size();
    put_u32(image, 0x20 + 4 * i, static_cast<std::uint32_t>(offset));
  }
  return image;
}

Bytes Floppy::raw(int cylinders, int heads) const {
  Bytes image(static_cast<std::size_t>(cylinders) * heads * 16 * 256, 0);
  for (int c = 0; c < cylinders && c < cylinders_; ++c) {
    for (const SectorRecord& sector : tracks_[c]) {
      if (sector.record < 1 || sector.record > 16 || sector.data.size() != 256 || sector.head != 0) continue;
      // Sides alternate within a cylinder: with two heads, cylinder 1, record 3 is at (32 + 2) *
      // 256 = 8704, and side 1 stays zero. Skipped and missing sectors leave zeros too.
      const std::size_t at = (static_cast<std::size_t>(c) * heads * 16 + (sector.record - 1)) * 256;
      std::memcpy(image.data() + at, sector.data.data(), 256);
    }
  }
  return image;
}

}  // namespace fixture

namespace fixture {

Bytes Floppy::imd() const {
  const std::string header = "IMD 1.18: 20/12/2026 00:00:00\r\nrupotxt test fixture\x1a";
  Bytes image(header.begin(), header.end());
  for (int c = 0; c < cylinders_; ++c) {
    const auto& track = tracks_[c];
    if (track.empty()) continue;
    image.push_back(5);  // 250 kbps MFM
    image.push_back(static_cast<std::uint8_t>(c));
    image.push_back(0);
    image.push_back(static_cast<std::uint8_t>(track.size()));
    image.push_back(1);  // 256 bytes
    // The numbering map comes first, and the data records have to follow in its order. No cylinder
    // or head map is written, so an ID naming another cylinder or head loses that here.
    for (const SectorRecord& sector : track) image.push_back(sector.record);
    for (const SectorRecord& sector : track) {
      if (sector.status == 0xC0) {
        image.push_back(0);
        continue;
      }
      // Type 1 is plain data and 3 deleted data; 5 and 7 are the same with a CRC error. Type 0
      // above has no bytes after it.
      std::uint8_t type = sector.deleted ? 3 : 1;
      if (sector.status == 0xB0) type = sector.deleted ? 7 : 5;
      image.push_back(type);
      Bytes data = sector.data;
      data.resize(256, 0);
      image.insert(image.end(), data.begin(), data.end());
    }
  }
  return image;
}

namespace {

// CRC-16 with polynomial A097h, high bit first, from 0: the single byte 01 gives A097h.
std::uint16_t teledisk_crc(const std::uint8_t* bytes, std::size_t length) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= static_cast<std::uint16_t>(bytes[i] << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0xA097 : crc << 1);
  }
  return crc;
}

// A sector's data as TeleDisk keeps it: one 2-byte pattern repeated; runs (a literal run, a repeated fragment);
// or the bytes.
Bytes teledisk_data(const Bytes& data) {
  Bytes block;
  // data must not be empty, as data[0] is read below. 256 equal bytes become a count of 128 pairs
  // and the pair itself.
  const bool one_pattern = std::all_of(data.begin(), data.end(), [&](std::uint8_t b) { return b == data[0]; });
  if (one_pattern) {
    block = {1, static_cast<std::uint8_t>(data.size() / 2), static_cast<std::uint8_t>(data.size() / 2 >> 8), data[0],
             data[0]};
  } else if (data.size() == 256 &&
             std::all_of(data.begin() + 64, data.end(), [&](std::uint8_t b) { return b == data[64]; })) {
    // 64 bytes as they are, then 48 fragments of 4 bytes.
    block = {2, 0, 64};
    block.insert(block.end(), data.begin(), data.begin() + 64);
    block.insert(block.end(), {2, 48, data[64], data[64], data[64], data[64]});
  } else {
    block = {0};
    block.insert(block.end(), data.begin(), data.end());
  }
  // The length counts the block with its type byte but not itself: 5 for a repeated pattern, 73
  // for the runs, 257 for 256 plain bytes.
  Bytes with_length = {static_cast<std::uint8_t>(block.size()), static_cast<std::uint8_t>(block.size() >> 8)};
  with_length.insert(with_length.end(), block.begin(), block.end());
  return with_length;
}

}  // namespace

// The body has to open with a block from teledisk_comment(), which the header announces. With
// advanced only the body is packed, and the small letters "td" say so; the header stays readable.
Bytes teledisk_file(Bytes body, bool advanced) {
  // Version 2.1, 250 kbit/s, a 3.5" drive, a comment, one side; the CRC of the ten bytes before it.
  const std::uint8_t fields[10] = {static_cast<std::uint8_t>(advanced ? 't' : 'T'),
                                   static_cast<std::uint8_t>(advanced ? 'd' : 'D'),
                                   0,
                                   0,
                                   0x15,
                                   0x00,
                                   0x03,
                                   0x80,
                                   0x00,
                                   0x01};
  Bytes header(12, 0);
  std::copy(fields, fields + 10, header.begin());
  const std::uint16_t crc = teledisk_crc(fields, sizeof fields);
  header[10] = static_cast<std::uint8_t>(crc);
  header[11] = static_cast<std::uint8_t>(crc >> 8);
  if (advanced) body = lzhuf_pack(body);
  header.insert(header.end(), body.begin(), body.end());
  return header;
}

Bytes teledisk_comment(const std::string& comment) {
  // The comment's CRC (not checked), its length, and its date: 2026-12-20.
  Bytes body(10 + comment.size(), 0);
  // Only the low length byte is set, so the comment has to stay under 256 bytes. Below, the year
  // counts from 1900 and the month from 0.
  body[2] = static_cast<std::uint8_t>(comment.size());
  body[4] = 126;
  body[5] = 11;
  body[6] = 20;
  std::copy(comment.begin(), comment.end(), body.begin() + 10);
  return body;
}

Bytes teledisk_track_header(int sectors, int cylinder, int head) {
  Bytes track_header = {static_cast<std::uint8_t>(sectors), static_cast<std::uint8_t>(cylinder),
                        static_cast<std::uint8_t>(head)};
  // Only the low byte of the CRC is kept. A track cannot have 255 sectors: FFh in the place of the
  // count ends the image in teledisk().
  track_header.push_back(static_cast<std::uint8_t>(teledisk_crc(track_header.data(), 3)));
  return track_header;
}

Bytes Floppy::teledisk(bool advanced) const {
  Bytes body = teledisk_comment("rupotxt test fixture");
  for (int c = 0; c < cylinders_; ++c) {
    const auto& track = tracks_[c];
    if (track.empty()) continue;
    const Bytes track_header = teledisk_track_header(static_cast<int>(track.size()), c, 0);
    body.insert(body.end(), track_header.begin(), track_header.end());
    for (const SectorRecord& sector : track) {
      // 04h marks deleted data and 02h a CRC error. 20h, no data, replaces both, and the next
      // sector header then follows without a data block between.
      std::uint8_t flags = sector.deleted ? 0x04 : 0;
      if (sector.status == 0xB0) flags |= 0x02;
      if (sector.status == 0xC0) flags = 0x20;
      body.insert(body.end(), {sector.cylinder, sector.head, sector.record, sector.size_code, flags, 0});
      if (flags & 0x20) continue;
      const Bytes data = teledisk_data(sector.data);
      body.insert(body.end(), data.begin(), data.end());
    }
  }
  body.push_back(0xFF);
  return teledisk_file(std::move(body), advanced);
}

// Codes repeats as matches and the rest as literals, through one Huffman tree. In LZHUF the tree
// changes with each symbol, so codes have to be taken from it in the order they are written. Empty
// input gives empty output.
Bytes lzhuf_pack(const Bytes& bytes) {
  namespace lz = images::lzhuf;
  Bytes out;
  int filled = 0;
  // Takes count bits from the top of a 32-bit value, so callers shift their codes up to bit 31.
  // filled is the number of bits used in the last byte; bits left over at the end stay 0.
  const auto put = [&](std::uint32_t bits, int count) {
    for (int k = 0; k < count; ++k) {
      if (filled == 0) out.push_back(0);
      if ((bits >> (31 - k)) & 1) out.back() |= static_cast<std::uint8_t>(0x80 >> filled);
      filled = (filled + 1) % 8;
    }
  };
  lz::Tree tree;
  std::map<std::uint32_t, std::size_t> last;  // the last place of each 3 bytes
  const auto code = [&](int symbol) {
    std::uint32_t bits = 0;
    const int count = tree.encode(symbol, bits);
    put(bits, count);
  };
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t length = 0, from = 0;
    if (at + 3 <= bytes.size()) {
      const std::uint32_t key = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16;
      const auto found = last.find(key);
      if (found != last.end() && at - found->second < lz::window - lz::longest_match) {
        // Only the last place of the same three bytes is tried, so a longer match further back can
        // be missed. A match may run into the bytes it produces: six equal bytes are one literal,
        // then a match of 5 from one byte back.
        from = found->second;
        while (length < static_cast<std::size_t>(lz::longest_match) && at + length < bytes.size() &&
               bytes[from + length] == bytes[at + length])
          ++length;
      }
      // Set after the lookup, or each place would find itself.
      last[key] = at;
    }
    if (length > static_cast<std::size_t>(lz::threshold)) {
      // Matches share the tree with the 256 literals: the shortest, threshold + 1 bytes, is symbol
      // 256.
      code(static_cast<int>(255 - lz::threshold + length));
      // One byte back is position 0. The upper part goes out as a code of variable length, the low
      // six bits as they are.
      const int position = static_cast<int>(at - from - 1);
      put(static_cast<std::uint32_t>(lz::position_code(position >> 6)) << 24, lz::position_code_length(position >> 6));
      put(static_cast<std::uint32_t>(position & 0x3F) << 26, 6);
      // Places inside the match are recorded too, so that later matches can start there.
      for (std::size_t k = 1; k < length && at + k + 3 <= bytes.size(); ++k)
        last[bytes[at + k] | bytes[at + k + 1] << 8 | bytes[at + k + 2] << 16] = at + k;
      at += length;
    } else {
      code(bytes[at]);
      ++at;
    }
  }
  return out;
}

#if defined(_WIN32)
bool Floppy::write_with_libdsk(const std::string&, const char*, std::string& error) const {
  error = "LibDsk is not in the Windows build";
  return false;
}
#else
bool Floppy::write_with_libdsk(const std::string& path, const char* type, std::string& error) const {
  DSK_GEOMETRY geometry;
  std::memset(&geometry, 0, sizeof geometry);
  geometry.dg_sidedness = SIDES_ALT;
  geometry.dg_cylinders = static_cast<dsk_pcyl_t>(cylinders_);
  geometry.dg_heads = 1;
  geometry.dg_sectors = 16;
  geometry.dg_secbase = 1;
  geometry.dg_secsize = 256;
  geometry.dg_datarate = RATE_SD;
  geometry.dg_rwgap = 0x0E;
  geometry.dg_fmtgap = 0x36;
  geometry.dg_fm = RECMODE_MFM;
  DSK_PDRIVER drive = nullptr;
  dsk_err_t result = dsk_creat(&drive, path.c_str(), type, nullptr);
  for (int c = 0; result == DSK_ERR_OK && c < cylinders_; ++c) {
    DSK_FORMAT format[16];
    for (int s = 0; s < 16; ++s) {
      format[s].fmt_cylinder = static_cast<dsk_pcyl_t>(c);
      format[s].fmt_head = 0;
      format[s].fmt_sector = static_cast<dsk_psect_t>(s + 1);
      format[s].fmt_secsize = 256;
    }
    // Formatting lays down records 1 to 16 first, so a removed sector is there with E5h bytes
    // rather than missing. Each write then sends 256 bytes, which the sector's data has to hold;
    // status and deleted marks are not passed on.
    result = dsk_pformat(drive, &geometry, static_cast<dsk_pcyl_t>(c), 0, format, 0xE5);
    for (const SectorRecord& sector : tracks_[c]) {
      if (result != DSK_ERR_OK) break;
      result = dsk_pwrite(drive, &geometry, sector.data.data(), static_cast<dsk_pcyl_t>(c), 0, sector.record);
    }
  }
  // The drive is closed after a failure too, and an error in closing counts only if none came
  // earlier.
  if (drive != nullptr) {
    const dsk_err_t closed = dsk_close(&drive);
    if (result == DSK_ERR_OK) result = closed;
  }
  if (result != DSK_ERR_OK) error = dsk_strerror(result);
  return result == DSK_ERR_OK;
}
#endif

}  // namespace fixture

namespace fixture {

Bytes Floppy::cfi() const {
  const Bytes tracks = raw(cylinders_, 1);
  Bytes image;
  constexpr std::size_t track_bytes = 16 * 256;
  for (std::size_t track = 0; track < tracks.size(); track += track_bytes) {
    Bytes blocks;
    const std::uint8_t* data = tracks.data() + track;
    // Runs of one byte become repeated blocks; everything else is stored as it is.
    for (std::size_t at = 0; at < track_bytes;) {
      std::size_t run = 1;
      while (at + run < track_bytes && data[at + run] == data[at]) ++run;
      // A repeated block is a 15-bit length, low byte first with the top bit set, then the byte. A
      // track of zeros is 4096 = 1000h, so 00 90 00, and 03 00 00 90 00 with the track's length
      // before it.
      if (run >= 8) {
        blocks.push_back(static_cast<std::uint8_t>(run));
        blocks.push_back(static_cast<std::uint8_t>(0x80 | (run >> 8)));
        blocks.push_back(data[at]);
        at += run;
        continue;
      }
      std::size_t literal = 0;
      // Takes whole short runs until 64 bytes are reached or a run of 8 begins, so a block can
      // have up to 63 + 7 = 70 bytes. The first run is known to be short, so the loop moves on by
      // at least one byte.
      while (at + literal < track_bytes && literal < 64) {
        std::size_t next_run = 1;
        while (at + literal + next_run < track_bytes && data[at + literal + next_run] == data[at + literal]) ++next_run;
        if (next_run >= 8) break;
        literal += next_run;
      }
      if (at + literal > track_bytes) literal = track_bytes - at;
      blocks.push_back(static_cast<std::uint8_t>(literal));
      blocks.push_back(static_cast<std::uint8_t>(literal >> 8));
      blocks.insert(blocks.end(), data + at, data + at + literal);
      at += literal;
    }
    image.push_back(static_cast<std::uint8_t>(blocks.size()));
    image.push_back(static_cast<std::uint8_t>(blocks.size() >> 8));
    image.insert(image.end(), blocks.begin(), blocks.end());
  }
  return image;
}

Bytes Floppy::fdi(int surfaces) const {
  const Bytes data = raw(cylinders_, surfaces);
  Bytes image(4096 + data.size(), 0);
  const auto put32 = [&image](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put32(0x04, 0x10);  // 2DD
  // Then follow the data size, bytes in a sector, sectors in a track, sides and cylinders. With
  // two surfaces the data size counts side 1 as well, which raw() leaves zero.
  put32(0x08, 4096);
  put32(0x0C, static_cast<std::uint32_t>(data.size()));
  put32(0x10, 256);
  put32(0x14, 16);
  put32(0x18, static_cast<std::uint32_t>(surfaces));
  put32(0x1C, static_cast<std::uint32_t>(cylinders_));
  std::copy(data.begin(), data.end(), image.begin() + 4096);
  return image;
}

namespace {

void append(Bytes& bytes, const Bytes& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

// False for empty data, so that after true data[0] can be read.
bool one_byte_throughout(const Bytes& data) {
  for (std::uint8_t byte : data) {
    if (byte != data[0]) return false;
  }
  return !data.empty();
}

}  // namespace

// Kept by cylinder and record number, in the order added; nfd_r1() writes them after the sector's
// own data.
void Floppy::add_retry_copy(int cylinder, int record, const Bytes& copy) {
  retry_copies_[{cylinder, record}].push_back(copy);
}

Bytes Floppy::nfd_r0() const {
  constexpr std::size_t ids_at = 0x120;
  // 163 tracks of 26 IDs of 16 bytes make 120h + 67808 + 16 = 68112 bytes before the data. FFh at
  // the start of an ID marks an unused slot.
  constexpr std::size_t header_bytes = ids_at + 163 * 26 * 16 + 16;
  Bytes image(header_bytes, 0);
  std::memcpy(image.data(), "T98FDDIMAGE.R0", 15);
  put_u32(image, 0x110, static_cast<std::uint32_t>(header_bytes));
  image[0x115] = 1;  // heads
  for (int track = 0; track < 163; ++track) {
    for (int slot = 0; slot < 26; ++slot) image[ids_at + (track * 26 + slot) * 16] = 0xFF;
  }
  for (int c = 0; c < cylinders_ && c * 2 < 163; ++c) {
    int slot = 0;
    for (const SectorRecord& sector : tracks_[c]) {
      // No offsets are stored: the data lies in the order of the IDs, so a sector without a slot
      // must not add bytes either.
      if (slot == 26) break;
      std::uint8_t* id = image.data() + ids_at + (c * 2 * 26 + slot++) * 16;
      const std::uint8_t fields[] = {sector.cylinder,
                                     sector.head,
                                     sector.record,
                                     sector.size_code,
                                     1,
                                     static_cast<std::uint8_t>(sector.deleted ? 1 : 0),
                                     sector.status,
                                     0,
                                     0,
                                     0,
                                     0x10};
      std::memcpy(id, fields, sizeof fields);
      Bytes data = sector.data;
      data.resize(std::size_t{128} << sector.size_code, 0);
      append(image, data);
    }
  }
  return image;
}

Bytes Floppy::nfd_r1() const {
  constexpr std::size_t tracks_at = 0x120;
  Bytes image(tracks_at + 164 * 4 + 16, 0);
  std::memcpy(image.data(), "T98FDDIMAGE.R1", 15);
  image[0x115] = 1;
  // Sector data waits in its own buffer, because the headers of all tracks come before it in the
  // image.
  Bytes data;
  for (int c = 0; c < cylinders_ && c * 2 < 164; ++c) {
    put_u32(image, tracks_at + c * 2 * 4, static_cast<std::uint32_t>(image.size()));
    Bytes header(16, 0);
    header[0] = static_cast<std::uint8_t>(tracks_[c].size());
    header[1] = static_cast<std::uint8_t>(tracks_[c].size() >> 8);
    for (const SectorRecord& sector : tracks_[c]) {
      const auto found = retry_copies_.find({c, sector.record});
      const std::vector<Bytes> retries = found == retry_copies_.end() ? std::vector<Bytes>{} : found->second;
      Bytes id(16, 0);
      const std::uint8_t fields[] = {sector.cylinder,
                                     sector.head,
                                     sector.record,
                                     sector.size_code,
                                     1,
                                     static_cast<std::uint8_t>(sector.deleted ? 1 : 0),
                                     sector.status,
                                     0,
                                     0,
                                     0,
                                     static_cast<std::uint8_t>(retries.size()),
                                     0x10};
      std::memcpy(id.data(), fields, sizeof fields);
      append(header, id);
      // Copy 0 is the sector itself, then come its retries: two of them make 768 bytes for a
      // 256-byte sector. Their count in the ID is one byte, so 255 is the most.
      for (std::size_t copy = 0; copy <= retries.size(); ++copy) {
        Bytes bytes = copy == 0 ? sector.data : retries[copy - 1];
        bytes.resize(std::size_t{128} << sector.size_code, 0);
        append(data, bytes);
      }
    }
    append(image, header);
  }
  // The size of the header part, so it is taken after the last track header and before the data
  // goes in.
  put_u32(image, 0x110, static_cast<std::uint32_t>(image.size()));
  append(image, data);
  return image;
}

Bytes Floppy::dcp() const {
  Bytes image(162, 0);
  image[0] = 0x19;  // BASIC-2DD
  // One flag for each track, two tracks to a cylinder; those of side 1 stay 0 and have no data.
  // The cut to 80 cylinders has to match the one below: 84 cylinders give 80 flags and 80 * 4096 =
  // 327680 bytes.
  for (int c = 0; c < cylinders_ && c * 2 < 160; ++c) image[1 + c * 2] = 1;
  const Bytes tracks = raw(cylinders_, 1);
  append(image, Bytes(tracks.begin(), tracks.begin() + static_cast<std::ptrdiff_t>(std::min(cylinders_, 80)) * 4096));
  return image;
}

Bytes Floppy::vfd() const {
  constexpr std::size_t ids_at = 0xDC;
  constexpr std::size_t header_bytes = ids_at + 160 * 26 * 12 + 32;
  Bytes image(header_bytes, 0);
  std::memcpy(image.data(), "VFD1.00", 8);
  for (int slot = 0; slot < 160 * 26; ++slot) image[ids_at + slot * 12] = 0xFF;
  for (int c = 0; c < cylinders_ && c * 2 < 160; ++c) {
    int slot = 0;
    for (const SectorRecord& sector : tracks_[c]) {
      if (slot == 26) break;
      std::uint8_t* id = image.data() + ids_at + (c * 2 * 26 + slot++) * 12;
      // A sector of one repeated byte is kept as that byte in its ID, with offset FFFFFFFFh and no
      // data. Others get the present end of the image as offset, so the ID is written before
      // append(), which may also move the image and leave id dangling.
      const bool filled = one_byte_throughout(sector.data);
      const std::uint8_t fields[] = {sector.cylinder,
                                     sector.head,
                                     sector.record,
                                     sector.size_code,
                                     filled ? sector.data[0] : std::uint8_t{0},
                                     static_cast<std::uint8_t>(sector.deleted ? 1 : 0),
                                     1,
                                     0};
      std::memcpy(id, fields, sizeof fields);
      const std::uint32_t offset = filled ? 0xFFFFFFFFu : static_cast<std::uint32_t>(image.size());
      for (int i = 0; i < 4; ++i) id[8 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
      if (!filled) append(image, sector.data);
    }
  }
  return image;
}

Bytes gzip(const Bytes& bytes) {
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  // 15 is the largest window; the added 16 asks zlib for a gzip header and trailer.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("zlib did not start");
  }
  // deflateBound() leaves room for the whole output, so a single call with Z_FINISH has to end the
  // stream. total_out then cuts off the spare bytes.
  Bytes packed(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 64);
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = packed.data();
  stream.avail_out = static_cast<uInt>(packed.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib did not finish");
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return packed;
}

}  // namespace fixture
