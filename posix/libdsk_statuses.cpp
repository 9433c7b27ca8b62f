/*
 * Turns LibDsk's error codes into the BIOS status bytes the rest of the program works with, by a
 * search through one fixed table.
 */
#include <cstddef>
// clang-format off
#include <libdsk.h>
// clang-format on

#include "platform/bios_status.h"
#include "posix/libdsk_geometry.h"

namespace posix {
namespace {

struct ErrorStatus {
  dsk_err_t error;
  std::uint8_t status;
};

constexpr ErrorStatus libdsk_error_statuses[] = {
    {DSK_ERR_OK, bios_status::normal_end},          {DSK_ERR_DATAERR, bios_status::data_crc_error},
    {DSK_ERR_NODATA, bios_status::no_data},         {DSK_ERR_NOADDR, bios_status::missing_address_mark},
    {DSK_ERR_NOTRDY, bios_status::not_ready},       {DSK_ERR_SEEKFAIL, bios_status::bad_cylinder},
    {DSK_ERR_OVERRUN, bios_status::overrun},        {DSK_ERR_TIMEOUT, bios_status::time_out},
    {DSK_ERR_ECHECK, bios_status::equipment_check},
};

}  // namespace

std::uint8_t bios_status_of_libdsk_error(int error) {
  for (const ErrorStatus& entry : libdsk_error_statuses) {
    if (entry.error == error) return entry.status;
  }
  // A code without a row ends here: DSK_ERR_NOTIMPL, which LibDskUnit's read_once can return for a
  // sector that is not 256 bytes long, becomes abnormal_end.
  return bios_status::abnormal_end;
}

}  // namespace posix
