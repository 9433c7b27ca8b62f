#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

// Builds Rupo document floppies as D88 and raw images, for the sample disk
// and for the tests: a directory, documents stored as pairs, damaged sectors.
namespace fixture {

using Bytes = std::vector<std::uint8_t>;

// The document pairs for UTF-8 text: every line feed becomes a line-end
// pair, kanji and kana two-byte characters, and single-byte text half-width
// pairs. A pair always carries two single-byte characters, so an odd run of
// them gets a trailing blank, and a half-width kana that would come first
// gets a blank before it. false when a character has no Shift_JIS form.
bool encode_text(const std::string& utf8, Bytes& pairs);
// The pair of a JIS X 0208 character: cell byte, then row byte.
Bytes jis_pair(std::uint16_t jis);
// A half-width pair: first (20h-7Fh), then second.
Bytes half_width_pair(std::uint8_t first, std::uint8_t second);
inline const Bytes line_end_pair = {0x78, 0x25};
// UTF-8 to the Shift_JIS bytes of a name or an expected output.
std::string shift_jis(const std::string& utf8);

struct SectorRecord {
  std::uint8_t cylinder, head, record, size_code;
  Bytes data;
  std::uint8_t status = 0;   // what a D88 records of the read
  std::uint8_t deleted = 0;  // a D88's deleted-data flag
};

struct D88Options {
  std::uint8_t media = 0x10;  // 2DD
  int table_entries = 164;    // or 160, the old table
  // Single-sided media index their tracks by cylinder; a wrong media byte
  // (single-sided tracks written at cylinder * 2) is what some tools write.
  bool index_by_cylinder = false;
  bool unused_offsets_at_disk_end = false;
};

class Floppy {
 public:
  // 16 sectors of 256 zero bytes on head 0 of every cylinder.
  explicit Floppy(int cylinders = 77);

  std::uint8_t* sector(int cylinder, int record);
  SectorRecord* record(int cylinder, int record);
  const SectorRecord* record(int cylinder, int record) const;
  // Directory entry of document n: its name bytes (up to 8) and start position.
  void set_entry(int document, const std::string& name, std::uint16_t start);
  // The pairs from start position W on, sector after sector in walk order.
  void write_document(std::uint16_t start, const Bytes& pairs);
  void set_status(int cylinder, int record, std::uint8_t status);
  void remove_sector(int cylinder, int record);
  // One more copy of a sector's read, as an NFD r1 image stores its retries.
  void add_retry_copy(int cylinder, int record, const Bytes& copy);
  // Adds a sector to the track of that cylinder (any ID, any size), after the others.
  void add_record(int cylinder, const SectorRecord& record);

  Bytes d88(const D88Options& options = {}) const;
  // ImageDisk, written by hand so that every record type can be had: a
  // sector with status B0h is a data-error record, C0h an ID without data,
  // a deleted one a deleted-data record.
  Bytes imd() const;
  // TeleDisk, written by hand so that each data encoding is had (a pattern, runs, the bytes) and each status (a
  // CRC error, a deleted mark, an ID without data), with a comment; packed by TeleDisk's advanced compression when
  // asked (LZHUF, "td").
  Bytes teledisk(bool advanced) const;
  // Any format LibDsk writes ("imd", "edsk", "ldbs", "tele", "copyqm"...),
  // through LibDsk itself; sectors of 256 bytes with IDs 1 to 16 only.
  bool write_with_libdsk(const std::string& path, const char* type, std::string& error) const;
  // cylinders and heads of the image; head 1, if any, is zero bytes.
  Bytes raw(int cylinders = 77, int heads = 1) const;
  // An FDI image (Anex86): its 4,096-byte header, then the sectors; with
  // two surfaces, head 1 holds zero bytes.
  Bytes fdi(int surfaces = 1) const;
  // PC-98 emulator images, laid out as Neko Project II reads them: NFD r0
  // and r1 (with each record's statuses, deleted flags and retry copies),
  // DCP (BASIC-2DD, the tracks of head 0 stored) and VFD (sectors of one
  // byte throughout stored as their fill byte).
  Bytes nfd_r0() const;
  Bytes nfd_r1() const;
  Bytes dcp() const;
  Bytes vfd() const;
  // The raw image of head 0 as CFI: each track's runs packed, the rest stored.
  Bytes cfi() const;

  int cylinders() const { return cylinders_; }

 private:
  int cylinders_;
  std::vector<std::vector<SectorRecord>> tracks_;                   // head 0, by cylinder
  std::map<std::pair<int, int>, std::vector<Bytes>> retry_copies_;  // by cylinder and record
};

// LZHUF's packing, as TeleDisk's advanced compression packs what follows its header.
Bytes lzhuf_pack(const Bytes& bytes);

// The parts of a TeleDisk file, for files that no floppy gives: the file of a body (the comment, the tracks, the
// end), packed by the advanced compression when asked; a comment; a track's header.
Bytes teledisk_file(Bytes body, bool advanced);
Bytes teledisk_comment(const std::string& comment);
Bytes teledisk_track_header(int sectors, int cylinder, int head);

// Directory entry of document n (within its directory sector): its name bytes (up to 8) and start position W.
void write_directory_entry(std::uint8_t* directory_sector, int document, const std::string& name, std::uint16_t start);

// The bytes as one gzip member, as gzip writes them.
Bytes gzip(const Bytes& bytes);

// The walk position of start position W.
void walk_position(std::uint16_t start, int& cylinder, int& record);

}  // namespace fixture
