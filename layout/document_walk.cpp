#include "layout/document_walk.h"

#include <cstdio>

#include "layout/directory.h"
#include "platform/bios_status.h"

namespace layout {

WalkPosition decode_start(std::uint8_t high, std::uint8_t low) {
  const int sectors_from_start = high * 256 + low + 4;  // sector 5 of cylinder 0 is W = 0
  return {sectors_from_start / sectors_per_track, sectors_from_start % sectors_per_track + 1};
}

namespace {

// The sector's bytes came with its error: a CRC error, or a deleted mark, still carries the data read.
bool carries_data(int status) { return status == bios_status::data_crc_error || status == bios_status::deleted_data; }

}  // namespace

int DocumentWalk::read(int cylinder, int sector) {
  const int status = disk_.read_sector(disk_.device_code, cylinder, 0, sector, 1, disk_.sector_buffer);
  if (report_.visited_count < most_walked_sectors) report_.visited[report_.visited_count++] = {cylinder, sector};
  if (status != 0 && report_.damaged_count < most_walked_sectors)
    report_.damaged[report_.damaged_count++] = {cylinder, sector, status};
  if (status != 0 && !report_.read_failed) {
    report_.read_failed = true;
    report_.failed_cylinder = cylinder;
    report_.failed_sector = sector;
    report_.failed_status = status;
  }
  return status;
}

bool starts_on_directory(const WalkPosition& start) {
  return start.cylinder == 0 && start.sector >= first_directory_sector &&
         start.sector < first_directory_sector + directory_sectors;
}

int DocumentWalk::read_start(int document, WalkPosition& start) {
  if (read(0, directory_sector_of(document)) != 0) return 1;
  const std::uint8_t* entry = disk_.sector_buffer + entry_offset_of(document);
  start = decode_start(entry[start_high_offset], entry[start_low_offset]);
  return 0;
}

int DocumentWalk::convert_document(platform::TextWriter& output, int document, DamagePolicy damage) {
  report_ = WalkReport{};
  WalkPosition position;
  if (read_start(document, position) != 0) return 1;  // said in the report, as every failed read is
  return convert_from(output, position, damage);
}

int DocumentWalk::convert_from(platform::TextWriter& output, WalkPosition position, DamagePolicy damage) {
  report_ = WalkReport{};  // the directory's sector is not the document's
  report_.start = position;

  int empty_runs = 0;
  for (;;) {
    const int status = read(position.cylinder, position.sector);
    int offset = 0;
    if (status != 0) {
      if (damage == DamagePolicy::stop) return 1;
      const bool salvaged = damage == DamagePolicy::salvage && carries_data(status);
      write_marker(output, position, status, salvaged);
      empty_runs = 0;  // as if the sector had held text
      if (salvaged) {
        ++report_.sectors_salvaged;
      } else {
        ++report_.sectors_marked;
        offset = disk::sector_bytes;
      }
    } else {
      ++report_.sectors_read;
    }
    while (offset != disk::sector_bytes) {
      const int remaining = disk::sector_bytes - offset;
      const char* line = converter_.convert_run(disk_.sector_buffer + offset, static_cast<std::int16_t>(remaining));
      if (line[0] == 0) {
        ++empty_runs;
        offset += 2;
      } else {
        output.write_string(line);
        output.flush();
        ++report_.lines_written;
        empty_runs = 0;
        // The conversion promises an even count from 2 to what remains; hold
        // the walk to the sector and to forward steps whatever it returns.
        int step = convert::consumed_count(line);
        if (step < 2) step = 2;
        step += step & 1;
        offset = step > remaining ? disk::sector_bytes : offset + step;
      }
      if (empty_runs > end_mark_runs) return 0;
    }
    if (++position.sector > sectors_per_track) {
      position.sector = 1;
      if (++position.cylinder > last_cylinder) return 0;
    }
  }
}

void DocumentWalk::write_marker(platform::TextWriter& output, const WalkPosition& at, int status, bool salvaged) {
  // 81ACh is the geta mark in Shift_JIS: the printers' sign for a character that is missing.
  char line[160];
  std::snprintf(line, sizeof line, "\x81\xAC\x81\xAC %s: cylinder %d, sector %d (%s, %02Xh) \x81\xAC\x81\xAC\n",
                salvaged ? salvaged_marker : unreadable_marker, at.cylinder, at.sector,
                bios_status::meaning(static_cast<std::uint8_t>(status)), status);
  output.write_string(line);
  output.flush();
  ++report_.lines_written;
}

}  // namespace layout
