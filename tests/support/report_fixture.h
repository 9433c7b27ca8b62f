#pragma once
// The disks of a box that the rescue report is tried on: one floppy read twice, each read damaged in a place of its
// own (a flux capture and a D88), and a clean disk of another floppy.
#include <string>

#include "tools/floppy_builder.h"
#include "tools/flux_writer.h"

namespace report_fixture {

// Document 1 runs from cylinder 0, sector 8 into cylinder 2; document 2 over cylinder 10 and into 11.
inline constexpr std::uint16_t first_start = 3;
inline constexpr std::uint16_t second_start = 10 * 16 + 1 - 5;
// Where each read is damaged: the capture loses cylinder 2, sectors 4 to 6 (no data record: nothing kept); the D88
// has CRC errors at cylinder 11, sectors 2 and 3 (their bytes kept).
inline constexpr int capture_cylinder = 2, capture_sectors[] = {4, 5, 6};
inline constexpr int d88_cylinder = 11, d88_sectors[] = {2, 3};

// The colours the pages give a sector read (in a document), damaged with its bytes kept, and lost.
inline const std::string read_colour = "#3c9a4a";
inline const std::string damaged_colour = "#f0a020";
inline const std::string lost_colour = "#d42a2a";

inline fixture::Bytes lines_of(const std::string& what, int count) {
  fixture::Bytes pairs;
  for (int line = 1; line <= count; ++line) {
    if (!fixture::encode_text(what + "の第" + std::to_string(line) + "行です。\n", pairs)) return {};
  }
  return pairs;
}

inline fixture::Floppy floppy() {
  fixture::Floppy floppy;
  floppy.set_entry(1, fixture::shift_jis("日記"), first_start);
  floppy.write_document(first_start, lines_of("日記", 420));
  floppy.set_entry(2, fixture::shift_jis("手紙"), second_start);
  floppy.write_document(second_start, lines_of("手紙", 200));
  return floppy;
}

inline fixture::Bytes damaged_capture() {
  fixture::FluxOptions flux;
  for (const int sector : capture_sectors) flux.damage[{capture_cylinder, sector}] = fixture::SectorDamage::no_data;
  return fixture::scp(floppy(), flux);
}

inline fixture::Bytes damaged_d88() {
  fixture::Floppy read = floppy();
  for (const int sector : d88_sectors) read.set_status(d88_cylinder, sector, 0xB0);
  return read.d88();
}

inline fixture::Bytes clean_disk() {
  fixture::Floppy other;
  other.set_entry(1, "MEMO", first_start);
  other.write_document(first_start, lines_of("メモ", 30));
  return other.raw();
}

}  // namespace report_fixture
