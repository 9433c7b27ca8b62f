#pragma once
#include <cstdint>

#include "platform/bios_status.h"

namespace images {

// The status of a sector as an image keeps the uPD765's result bytes for it (extended CPCEMU, LDBS): ST1 bit 5 and
// ST2 bit 5 a data error, ST1 bit 2 no data, ST1 bit 0 and ST2 bit 0 a missing address mark, ST2 bit 6 a deleted
// mark.
inline std::uint8_t status_of_fdc_results(std::uint8_t st1, std::uint8_t st2) {
  if ((st1 & 0x20) != 0 || (st2 & 0x20) != 0) return bios_status::data_crc_error;
  if ((st1 & 0x04) != 0) return bios_status::no_data;
  if ((st1 & 0x01) != 0 || (st2 & 0x01) != 0) return bios_status::missing_data_address_mark;
  return (st2 & 0x40) != 0 ? bios_status::deleted_data : bios_status::normal_end;
}

}  // namespace images
