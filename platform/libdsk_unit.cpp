#include "platform/libdsk_unit.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
// clang-format off
#include <libdsk.h>
// clang-format on

#include "disk/bios_status.h"

namespace platform {
namespace {

struct ErrorStatus {
  dsk_err_t error;
  std::uint8_t status;
};

constexpr ErrorStatus libdsk_error_statuses[] = {
    {DSK_ERR_OK, bios_status::normal_end},
    {DSK_ERR_DATAERR, bios_status::data_crc_error},
    {DSK_ERR_NODATA, bios_status::no_data},
    {DSK_ERR_NOADDR, bios_status::missing_address_mark},
    {DSK_ERR_NOTRDY, bios_status::not_ready},
    {DSK_ERR_SEEKFAIL, bios_status::bad_cylinder},
    {DSK_ERR_OVERRUN, bios_status::overrun},
    {DSK_ERR_TIMEOUT, bios_status::time_out},
    {DSK_ERR_ECHECK, bios_status::equipment_check},
};

// Beyond any drive's last cylinder: no seek is asked of a real drive there.
constexpr int cylinders_of_any_drive = 86;

DSK_GEOMETRY floppy_geometry(int data_rate) {
  DSK_GEOMETRY geometry;
  std::memset(&geometry, 0, sizeof geometry);
  geometry.dg_sidedness = SIDES_ALT;
  geometry.dg_cylinders = cylinders_of_any_drive;
  geometry.dg_heads = 2;
  geometry.dg_sectors = 16;
  geometry.dg_secbase = 1;
  geometry.dg_secsize = 256;
  geometry.dg_datarate = static_cast<dsk_rate_t>(data_rate);
  geometry.dg_rwgap = 0x0E;
  geometry.dg_fmtgap = 0x36;
  geometry.dg_fm = RECMODE_MFM;
  geometry.dg_nomulti = 1;
  geometry.dg_noskip = 1;  // deleted-data sectors are read, and said to be deleted
  return geometry;
}

// LibDsk reports progress and trouble on the terminal; the program reports for itself.
void quiet_report(const char*) {}
void quiet_report_end() {}

bool detected_format_accepted(const char* name) {
  for (const char* accepted : {"copyqm", "cfi", "apridisk"}) {
    if (std::strcmp(name, accepted) == 0) return true;
  }
  return false;
}

// LibDsk is C code that trusts its files: some damaged images crash it
// (a CopyQM file cut short does, in drv_qm_open). An image is therefore
// first opened and read through in a child process; only when the child
// lives through it is the image opened here. True when it did.
bool survives_libdsk(const std::string& path, const char* driver) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return true;  // no child to spare: take the risk rather than refuse the disk
  if (child == 0) {
    // The child only has to live or die: no crash handler of anyone else's reports for it.
    for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signal_number, SIG_DFL);
    // What LibDsk says of a damaged file it says again when the program opens it: once is enough.
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, STDERR_FILENO);
    alarm(20);  // a LibDsk that loops for ever is as bad as one that crashes
    dsk_reportfunc_set(quiet_report, quiet_report_end);
    DSK_PDRIVER drive = nullptr;
    if (dsk_open(&drive, path.c_str(), driver, nullptr) == DSK_ERR_OK && drive != nullptr) {
      const DSK_GEOMETRY geometry = floppy_geometry(RATE_SD);
      unsigned char buffer[1024];
      for (unsigned cylinder = 0; cylinder < 80; ++cylinder) {
        for (unsigned record = 1; record <= 16; ++record) {
          int deleted = 0;
          dsk_xread(drive, &geometry, buffer, cylinder, 0, cylinder, 0, record, 256, &deleted);
        }
      }
      dsk_close(&drive);
    }
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A sanitizer that catches the crash ends the child with a status of its own, not 0.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::uint8_t bios_status_of_libdsk_error(int error) {
  for (const ErrorStatus& entry : libdsk_error_statuses) {
    if (entry.error == error) return entry.status;
  }
  return bios_status::abnormal_end;
}

std::unique_ptr<LibDskUnit> LibDskUnit::open(const std::string& path, const char* driver, std::string& reason) {
  const bool real_drive = driver != nullptr && std::strcmp(driver, "floppy") == 0;
  if (!real_drive && !survives_libdsk(path, driver)) {
    reason = "damaged in a way that makes LibDsk, which reads this format, fail; try converting it with another tool";
    return nullptr;
  }
  dsk_reportfunc_set(quiet_report, quiet_report_end);
  DSK_PDRIVER drive = nullptr;
  const dsk_err_t error = dsk_open(&drive, path.c_str(), driver, nullptr);
  if (error != DSK_ERR_OK || drive == nullptr) {
    reason = dsk_strerror(error);
    return nullptr;
  }
  if (driver == nullptr && !detected_format_accepted(dsk_drvname(drive))) {
    dsk_close(&drive);
    reason = "not a floppy image in a format this program reads";
    return nullptr;
  }
  std::unique_ptr<LibDskUnit> unit(new LibDskUnit(drive, real_drive));
  unit->data_rate_ = RATE_SD;
  return unit;
}

LibDskUnit::~LibDskUnit() { dsk_close(&drive_); }

int LibDskUnit::read_once(const SectorId& id, std::uint8_t* buffer, int& deleted) {
  const DSK_GEOMETRY geometry = floppy_geometry(data_rate_);
  deleted = 0;
  const std::size_t length = 128u << id.size_code;
  dsk_err_t error = dsk_xread(drive_, &geometry, buffer, id.cylinder, id.head, id.cylinder, id.head, id.record,
                              length, &deleted);
  if (error == DSK_ERR_NOTIMPL && length == geometry.dg_secsize) {
    error = dsk_pread(drive_, &geometry, buffer, id.cylinder, id.head, id.record);
  }
  return error;
}

std::uint8_t LibDskUnit::read_sector(const SectorId& id, std::uint8_t* buffer) {
  if (id.cylinder >= cylinders_of_any_drive || id.head > 1) return bios_status::missing_address_mark;
  int deleted = 0;
  int error = read_once(id, buffer, deleted);
  // A 250 kbps floppy reads at 300 kbps in a 360 rpm drive: a real drive
  // that finds no address mark at one rate gets one try at the other.
  if (real_drive_ && error == DSK_ERR_NOADDR) {
    data_rate_ = data_rate_ == RATE_SD ? RATE_DD : RATE_SD;
    error = read_once(id, buffer, deleted);
    if (error == DSK_ERR_NOADDR) data_rate_ = data_rate_ == RATE_SD ? RATE_DD : RATE_SD;
  }
  if (error == DSK_ERR_OK && deleted) return bios_status::deleted_data;
  return bios_status_of_libdsk_error(error);
}

}  // namespace platform
