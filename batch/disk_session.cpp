#include "batch/disk_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "batch/batch_run.h"
#include "batch/json_writer.h"
#include "platform/bios_status.h"
#include "platform/exit_status.h"

namespace batch {

bool DiskSession::insert(const std::string& disk, std::unique_ptr<images::FloppyUnit>& floppy, const StreamText& err,
                         encoding::ConsoleSink& said) {
  not_read.clear();
  floppy = open_and_report(disks_, disk, {err, said}, &not_read);
  // The next disk of a box is read while this one is worked on.
  if (!read_ahead.empty()) disks_.open_ahead(read_ahead);
  read_ahead.clear();
  if (!floppy) return false;
  bios_.attach(0, floppy.get());
  in_unit = floppy.get();
  // A floppy read as it turns reads first and hardest what the documents need: all of it to recover deleted text.
  if (!follow_nothing)
    floppy->follow_documents(
        [this](images::FloppyUnit& read_so_far) { return documents_needs(program_, read_so_far); });
  program_.disk.device_code = disk::first_floppy_device;
  return true;
}

namespace {

// The floppy with some sectors of its directory read as zeros: their entries read as empty slots, so that the
// entries of the sectors that do read are not lost with them.
class WithoutDirectorySectors final : public images::FloppyUnit {
 public:
  WithoutDirectorySectors(images::FloppyUnit& floppy, const std::vector<int>& records)
      : floppy_(floppy), records_(records) {}
  std::uint8_t read_sector(const images::SectorId& id, std::uint8_t* buffer) override {
    for (const int record : records_) {
      if (images::geometry::is_directory_sector(id.cylinder, id.head, id.record) && id.record == record) {
        std::memset(buffer, 0, images::geometry::sector_bytes);
        return bios_status::normal_end;
      }
    }
    return floppy_.read_sector(id, buffer);
  }

 private:
  images::FloppyUnit& floppy_;
  const std::vector<int>& records_;
};

}  // namespace

bool DiskSession::read_partial_directory(const std::string& disk, const StreamText& err) {
  // Only a Rupo floppy's directory is read in part: another machine's disk is said as what it is.
  if (in_unit == nullptr) return false;
  last_directory_finding = directory_finding();
  if (!last_directory_finding.directory_alone_lost()) return false;
  std::vector<int> unread;
  int status = 0;
  for (int record = layout::first_directory_sector; record < layout::first_directory_sector + layout::directory_sectors;
       ++record) {
    const int read = program_.disk.read_sector(program_.disk.device_code, 0, 0, record, 1, program_.disk.sector_buffer);
    if (read == 0) continue;
    unread.push_back(record);
    unread_directory_sectors.push_back({0, record, read});
    status = read;
  }
  if (unread.size() >= static_cast<std::size_t>(layout::directory_sectors)) {
    unread_directory_sectors.clear();
    return false;
  }
  WithoutDirectorySectors readable(*in_unit, unread);
  bios_.attach(0, &readable);
  const bool loaded = program_.directory.load_directory() == 0;
  bios_.attach(0, in_unit);
  if (!loaded) {
    unread_directory_sectors.clear();
    return false;
  }
  partial_directory = true;
  for (const int record : unread) {
    const int first_entry = (record - layout::first_directory_sector) * layout::entries_per_sector;
    const int first = std::max(1, first_entry);
    const int last = std::min(driver::menu_entries, first_entry + layout::entries_per_sector - 1);
    char status_text[8];
    std::snprintf(status_text, sizeof status_text, "%02Xh", status & 0xFF);
    report("rupotxt: " + err.path(disk) + ": the directory's sector " + std::to_string(record) + " cannot be read (" +
           bios_status::meaning(static_cast<std::uint8_t>(status)) + ", " + status_text + "): documents " +
           std::to_string(first) + " to " + std::to_string(last) +
           " are not known; --recover DIR DISK finds the text that no document reaches");
  }
  return true;
}

bool DiskSession::read_directory(const std::string& disk, const StreamText& err) {
  partial_directory = false;
  unread_directory_sectors.clear();
  foreign.clear();
  if (program_.directory.load_directory() == 0) {
    foreign = foreign_signs();
    // A disk of no document at all is said as such where it matters; any other sign is said here.
    if (!foreign.empty() && foreign != every_slot_empty) {
      report("rupotxt: " + err.path(disk) + ": not a Rupo floppy, it seems: " + foreign +
             "; its directory is read as one all the same");
    }
    return true;
  }
  // A directory sector that does not read takes its own entries, not the others'.
  if (read_partial_directory(disk, err)) return true;
  not_read = "the directory (cylinder 0, sectors 5 to 7) cannot be read; " + diagnosis();
  report("rupotxt: " + err.path(disk) + ": " + not_read);
  return false;
}

int DiskSession::directory_failure(const images::FloppyUnit& floppy) {
  if (!floppy.read_in_a_drive()) return exit_status::data_error;
  // A read that the board broke off before the directory is a read cut short, not a drive without a floppy.
  return read_broken_off(floppy) ? exit_status::read_cut_short : exit_status::disk_not_opened;
}

bool DiskSession::read_broken_off(const images::FloppyUnit& floppy) {
  std::uint8_t buffer[disk::sector_bytes];
  return !floppy.read_cut_short().empty() &&
         program_.disk.read_sector(program_.disk.device_code, 0, 0, layout::first_directory_sector, 1, buffer) ==
             bios_status::abnormal_end;
}

int DiskSession::with_read_cut_short(int status, const images::FloppyUnit& floppy) {
  const bool no_worse = status == exit_status::success || status == exit_status::data_error;
  return no_worse && !floppy.read_cut_short().empty() ? exit_status::read_cut_short : status;
}

int DiskSession::rebuilt_in_walk(const layout::WalkReport& walk) const {
  int sectors = 0;
  for (int i = 0; i < walk.visited_count; ++i) {
    if (rebuilt(walk.visited[i].cylinder, walk.visited[i].sector).copies > 0) ++sectors;
  }
  return sectors;
}

std::vector<std::string> DiskSession::rebuilt_sectors_json(const layout::WalkReport& walk) const {
  std::vector<std::string> sectors;
  for (int i = 0; i < walk.visited_count; ++i) {
    const layout::WalkPosition& at = walk.visited[i];
    const images::Rebuilt from = rebuilt(at.cylinder, at.sector);
    if (from.copies == 0) continue;
    sectors.push_back(JsonObject()
                          .add("cylinder", at.cylinder)
                          .add("sector", at.sector)
                          .add("copies", from.copies)
                          .add("bits_in_doubt", from.bits_in_doubt)
                          .text());
  }
  return sectors;
}

int DiskSession::not_inserted() const {
  return images::geometry::refused_as_other_geometry(not_read) ? exit_status::data_error : exit_status::disk_not_opened;
}

void DiskSession::say_directory_not_read(const std::string& disk, const StreamText& err) {
  report("rupotxt: " + err.path(disk) + ": the directory cannot be read; " + diagnosis());
}

}  // namespace batch
