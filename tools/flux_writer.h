#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "tools/floppy_builder.h"

// Writes test flux of a fixture floppy: each track as a controller writes it
// (gaps, sync, ID and data records with their CRCs), then the flux of some
// revolutions of a drive, and files of the flux image formats.
namespace fixture {

enum class SectorDamage {
  none,
  data_crc,        // the data record's CRC is wrong
  id_crc,          // the ID record's CRC is wrong
  no_id,           // no ID record
  no_data,         // an ID without a data record
  weak,            // the middle 128 bytes of the data noise, other noise on each revolution: bad on every one
  good_on_second,  // bad on every revolution but the second
  deleted,         // a deleted-data mark
};

struct FluxOptions {
  int revolutions = 3;
  double rpm = 300;             // of the drive that reads: a 360 rpm drive turns the floppy faster
  double jitter_ns = 0;         // Gaussian, per transition
  double speed_drift = 0;       // a slow change of the speed over a revolution, as a fraction
  double index_fraction = 0.0;  // where the index lies on the track, 0 to 1 (a sector may straddle it)
  unsigned seed = 1;
  std::map<std::pair<int, int>, SectorDamage> damage;  // by cylinder and record
  // Bits of a sector's data flipped on every revolution, that many at places of their own on each: a pulse of
  // the data pushed 0.6 of a cell late, which a decoder reads in the next cell (a flipped bit, in doubt).
  std::map<std::pair<int, int>, int> flipped_bits;  // by cylinder and record
  // Damage of worn media and drives, seeded and repeatable, on every revolution at places of its own:
  double position_jitter_ns = 0;  // each transition off its place, uniform within this (it does not accumulate)
  int dropouts = 0;               // arcs with no transition at all, each dropout_cells long
  int dropout_cells = 400;
  int spurious_pulses = 0;         // short pulses between real ones (noise)
  double peak_shift_ns = 0;        // a transition between a short and a long interval pushed towards the long one
  std::uint8_t gap_3_byte = 0x4E;  // what follows each data record, as the controller that wrote it had it
};

// The cells (one byte of 0 or 1 each) of one track of head 0 at 250 kbps and 300 rpm: 100,000 of them.
std::vector<std::uint8_t> track_cells(const Floppy& floppy, int cylinder, const FluxOptions& options, int revolution);

// The times between flux transitions of each revolution of a track, in ns, and each revolution's length.
struct TrackFlux {
  std::vector<std::vector<double>> revolutions;
  std::vector<double> durations_ns;
};
TrackFlux track_flux(const Floppy& floppy, int cylinder, const FluxOptions& options);

// Flux image files of all cylinders of head 0.
Bytes scp(const Floppy& floppy, const FluxOptions& options, bool index_cued = true, bool consecutive_tracks = false);
// A small SCP that promises huge work: every one of its 168 track entries points to cylinder 0's block, and
// its 255 revolutions all give one revolution's flux (70 KB; a reader that trusts it decodes 42,840 turns).
Bytes scp_of_shared_flux(const Floppy& floppy);
// An HFE file as other tools write it: the version, the encoding byte (0 MFM, FFh Greaseweazle's unknown),
// the header's bit rate (the cells keep their count: another rate says another speed), where the index lies
// on the track, and for v3 a skip-bits opcode inside a sector's data.
struct HfeOptions {
  int version = 1;
  std::uint8_t encoding = 0;
  int bit_rate_kbps = 250;
  double index_fraction = 0.0;
  int skipped_bits = 0;  // v3: an opcode that skips this many junk bits (1 to 7), in cylinder 0's sector 1
};
Bytes hfe(const Floppy& floppy, const HfeOptions& options);
Bytes hfe(const Floppy& floppy, int version = 1);
// KryoFlux stream files, one per cylinder of head 0; the sample clock as given in KFInfo (0: none written).
std::map<int, Bytes> kryoflux(const Floppy& floppy, const FluxOptions& options, double sample_hz = 0);

}  // namespace fixture
