#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "images/flux/mfm_decoder.h"
#include "images/format_row.h"

// Flux images, decoded here: every revolution of every track goes through
// the MFM decoder, and the floppy is the sectors it found.
namespace images::flux {

// SCP (SuperCard Pro, written by Greaseweazle and others), little-endian:
//   00-02  "SCP"           03  version          04  disk type
//   05     revolutions     06  start track      07  end track
//   08     flags: bit 0 index-cued, bit 2 a 360 rpm drive, bit 5 a footer
//   09     cell width (0: 16 bits)   0A  heads (0 both, 1 side 0, 2 side 1)
//   0B     resolution: a tick is 25 ns x (resolution + 1)
//   0C-0F  checksum of the bytes from 10h on
//   10-    168 track offsets (track = cylinder x 2 + head; 0: none)
// A track: "TRK", its number, then per revolution the index time, the flux
// count and the offset of its flux from "TRK" (32 bits each); the flux are
// 16-bit big-endian tick counts, a 0 adding 65,536 to the next.
Claim identify_scp(const std::vector<std::uint8_t>& file, std::string& reason);
std::unique_ptr<FloppyUnit> open_scp(std::vector<std::uint8_t> file, const ImageReaders& readers, std::string& reason,
                                     std::string& note);

// HFE (HxC), v1 "HXCPICFE" and v3 "HXCHFEV3", little-endian:
//   08 revision  09 tracks  0A sides  0B encoding (0: MFM, 1 Amiga MFM, 2 FM,
//   3 emulator FM, FFh unknown: Greaseweazle's, MFM on these disks)
//   0C-0D bit rate (kbit/s; the cells run at twice it)
//   12-13 the track list's 512-byte block
// The track list gives per cylinder the block and the length of its data;
// the data are 512-byte blocks, 256 bytes of side 0 then 256 of side 1, the
// cells least significant bit first: one turn of the track, which loops.
// v3 has opcodes (after the bit reversal): F0h nothing, F1h the index,
// F2h a new bit rate (one more byte), F3h skip bits (one more byte, the
// count, reversed too), F4h random (weak) bits.
Claim identify_hfe(const std::vector<std::uint8_t>& file, std::string& reason);
std::unique_ptr<FloppyUnit> open_hfe(std::vector<std::uint8_t> file, const ImageReaders& readers, std::string& reason,
                                     std::string& note);

// KryoFlux streams: one file per track, by cylinder and head. Codes:
//   00-07 Flux2 ((code << 8) + next)   08-0A Nop1-3   0B Ovl16 (+10000h to the next)
//   0C Flux3 (next two bytes, big-endian)   0D out-of-band: type, 16-bit size, data
//   0E-FF Flux1
// Out-of-band blocks: 1 stream info, 2 index (stream position, sample counter,
// index counter), 3 stream end (a nonzero result: the capture failed),
// 4 KFInfo text ("sck=", "ick="), 0Dh end of file. Positions count only the
// bytes outside out-of-band blocks. The sample clock is 18.432 MHz x 73 / 56
// unless KFInfo says otherwise.
bool looks_like_kryoflux_stream(const std::vector<std::uint8_t>& file);
// The whole revolutions of one stream file, as the decoder is given them.
std::vector<Revolution> kryoflux_revolutions(const std::vector<std::uint8_t>& file);

// A file of a set, its track's: read when its turn comes, one at a time, and dropped once decoded; the set's
// files together take at most the largest image.
struct KryoFluxMember {
  int cylinder = 0;
  int head = 0;
  FolderFile file;
};
std::unique_ptr<FloppyUnit> open_kryoflux(const std::vector<KryoFluxMember>& members, std::string& reason,
                                          std::string& note, const ImageReaders& readers = {});

// The format table's row. A stream file alone is refused: its set is its folder. A name NAMEcc.h.raw is a track
// file (cylinder cc, head h); a folder's files are the set of the one named, or the first set by name, the
// other sets said.
Claim identify_kryoflux_file(const std::vector<std::uint8_t>& file, std::string& reason);
bool is_kryoflux_name(const std::string& file_name);
std::unique_ptr<FloppyUnit> open_kryoflux_folder(const std::vector<FolderFile>& files, const std::string& named,
                                                 const ImageReaders& readers, std::string& reason, std::string& note);

// 86Box's 86F ("86BF"): the flux of each track as 86Box keeps it, a format of its own, refused by its name.
Claim identify_86f(const std::vector<std::uint8_t>& file, std::string& reason);

}  // namespace images::flux
