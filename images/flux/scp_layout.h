#pragma once
#include <cstddef>
#include <cstdint>

// The SCP file's layout (described with its reader in flux_images.h), for the reader and the writer alike.
namespace images::flux::scp {
inline constexpr std::size_t version_at = 0x03;
inline constexpr std::size_t disk_type_at = 0x04;
inline constexpr std::size_t revolutions_at = 0x05;
inline constexpr std::size_t first_track_at = 0x06;
inline constexpr std::size_t last_track_at = 0x07;
inline constexpr std::size_t flags_at = 0x08;
inline constexpr std::size_t cell_width_at = 0x09;
inline constexpr std::size_t heads_at = 0x0A;
inline constexpr std::size_t resolution_at = 0x0B;
inline constexpr std::size_t checksum_at = 0x0C;
inline constexpr std::size_t offsets_at = 0x10;  // the track offsets; the checksum covers the bytes from here on
inline constexpr int track_entries = 168;
inline constexpr std::uint8_t index_cued = 0x01;           // a flag
inline constexpr std::uint8_t only_side_0 = 1;             // heads
inline constexpr double tick_ns = 25;                      // at resolution 0; (resolution + 1) times it
inline constexpr std::size_t revolution_entry_bytes = 12;  // index time, flux count, flux offset from "TRK"
inline constexpr std::size_t track_header_bytes = 4;       // "TRK" and the track's number
}  // namespace images::flux::scp
