#pragma once
#include <cstdint>

// PC-9801 disk BIOS result codes (AH after interrupt 1Bh). The system only
// tells success from failure; the names serve the floppy units and the reports.
namespace bios_status {
inline constexpr std::uint8_t normal_end = 0x00;
inline constexpr std::uint8_t deleted_data = 0x10;  // normal end, but a deleted-data mark
inline constexpr std::uint8_t dma_boundary = 0x20;
inline constexpr std::uint8_t end_of_cylinder = 0x30;
inline constexpr std::uint8_t equipment_check = 0x40;
inline constexpr std::uint8_t overrun = 0x50;
inline constexpr std::uint8_t not_ready = 0x60;
inline constexpr std::uint8_t not_writable = 0x70;
inline constexpr std::uint8_t abnormal_end = 0x80;
inline constexpr std::uint8_t time_out = 0x90;
inline constexpr std::uint8_t id_crc_error = 0xA0;
inline constexpr std::uint8_t data_crc_error = 0xB0;
inline constexpr std::uint8_t no_data = 0xC0;  // the sector ID is not on the track
inline constexpr std::uint8_t bad_cylinder = 0xD0;
inline constexpr std::uint8_t missing_address_mark = 0xE0;
inline constexpr std::uint8_t missing_data_address_mark = 0xF0;

// A read that gave the sector's bytes well: a normal end, or one with a deleted-data mark.
inline bool read_well(std::uint8_t status) { return status == normal_end || status == deleted_data; }
// A read whose bytes were kept, well or not: read well, or with a CRC error in its data.
inline bool bytes_kept(std::uint8_t status) { return read_well(status) || status == data_crc_error; }

// What a status means, for the reports: "CRC error" for B0h.
inline const char* meaning(std::uint8_t status) {
  constexpr const char* meanings[16] = {
      "normal end",           "deleted data", "DMA boundary",    "end of cylinder",
      "equipment check",      "overrun",      "not ready",       "write protected",
      "abnormal end",         "time out",     "ID CRC error",    "CRC error",
      "no sector of that ID", "bad cylinder", "no address mark", "no data address mark"};
  return (status & 0x0F) == 0 ? meanings[status >> 4] : "abnormal end";
}

// READ DATA (6) with MFM (bit 6) and seek (bit 4): the only command the system issues.
inline constexpr std::uint8_t read_data_mfm_seek = 0x56;
inline constexpr std::uint8_t command_code_mask = 0x0F;
inline constexpr std::uint8_t read_data = 0x06;
}  // namespace bios_status
