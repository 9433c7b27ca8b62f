#include "posix/libdsk_unit.h"

#include <cstddef>
#include <filesystem>
#include <system_error>

#include "platform/bios_status.h"
#include "posix/libdsk_geometry.h"

namespace posix {
namespace {

// Beyond any drive's last cylinder: no seek is asked of a real drive there.
constexpr int cylinders_of_any_drive = images::geometry::cylinders_of_any_drive;

}  // namespace

std::unique_ptr<LibDskUnit> LibDskUnit::open_drive(const std::string& device, std::string& reason) {
  // A name of the system's own, never one LibDsk would give a meaning of its own ("fork:...").
  std::error_code error;
  const std::string path = std::filesystem::canonical(device, error).string();
  if (error) {
    reason = error.message();
    return nullptr;
  }
  silence_libdsk();
  DSK_PDRIVER drive = nullptr;
  const dsk_err_t opened = dsk_open(&drive, path.c_str(), "floppy", nullptr);
  if (opened != DSK_ERR_OK || drive == nullptr) {
    reason = dsk_strerror(opened);
    return nullptr;
  }
  std::unique_ptr<LibDskUnit> unit(new LibDskUnit(drive));
  unit->data_rate_ = RATE_SD;
  return unit;
}

LibDskUnit::~LibDskUnit() { dsk_close(&drive_); }

int LibDskUnit::read_once(const images::SectorId& id, std::uint8_t* buffer, int& deleted) {
  const DSK_GEOMETRY geometry = libdsk_floppy_geometry(data_rate_, cylinders_of_any_drive);
  deleted = 0;
  const std::size_t length = 128u << id.size_code;
  dsk_err_t error =
      dsk_xread(drive_, &geometry, buffer, id.cylinder, id.head, id.cylinder, id.head, id.record, length, &deleted);
  if (error == DSK_ERR_NOTIMPL && length == geometry.dg_secsize) {
    error = dsk_pread(drive_, &geometry, buffer, id.cylinder, id.head, id.record);
  }
  return error;
}

std::uint8_t LibDskUnit::read_sector(const images::SectorId& id, std::uint8_t* buffer) {
  if (id.cylinder >= cylinders_of_any_drive || id.head > 1) return bios_status::missing_address_mark;
  int deleted = 0;
  int error = read_once(id, buffer, deleted);
  // A 250 kbps floppy reads at 300 kbps in a 360 rpm drive: a real drive
  // that finds no address mark at one rate gets one try at the other.
  if (error == DSK_ERR_NOADDR) {
    data_rate_ = data_rate_ == RATE_SD ? RATE_DD : RATE_SD;
    error = read_once(id, buffer, deleted);
    if (error == DSK_ERR_NOADDR) data_rate_ = data_rate_ == RATE_SD ? RATE_DD : RATE_SD;
  }
  if (error == DSK_ERR_OK && deleted) return bios_status::deleted_data;
  return posix::bios_status_of_libdsk_error(error);
}

}  // namespace posix
