#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "images/flux/mfm_decoder.h"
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

// Where a spurious pulse falls in the interval it splits.
enum class SpuriousPlace {
  after_pulse,  // 0.2 to 0.6 of a cell after the pulse before it (a ringing head)
  anywhere,     // anywhere from 0.2 of a cell after the pulse before to 0.2 before the next
};

// A sector and its damage as the tools' command lines give them, "C/R:KIND" (KIND data_crc, weak, no_id, no_data,
// id_crc; data_crc when it is left out); false when the text names no sector.
bool parse_sector(const std::string& text, int& cylinder, int& record, std::string& kind);
SectorDamage damage_of(const std::string& kind);

struct FluxOptions {
  int revolutions = 3;
  double rpm = 300;  // of the drive that reads: a 360 rpm drive turns the floppy faster
  // Interval jitter: a Gaussian error of this deviation added to each interval, so that the transitions' places
  // random-walk (each carries the errors of all the intervals before it).
  double jitter_ns = 0;
  double speed_drift = 0;       // a change of the speed over a revolution, as a fraction: a sine of that amplitude
  int speed_wobble_cycles = 1;  // the sine's cycles a revolution: more change the speed faster
  // A drive whose speed wanders over the capture: the first revolution this fraction slower than the mean, the
  // last as much faster, the others evenly between (each revolution's own time says its speed).
  double turn_speed_spread = 0;
  double index_fraction = 0.0;  // where the index lies on the track, 0 to 1 (a sector may straddle it)
  unsigned seed = 1;
  std::map<std::pair<int, int>, SectorDamage> damage;  // by cylinder and record
  // Bits of a sector's data flipped on every revolution, that many at places of their own on each: a pulse of
  // the data pushed 0.6 of a cell late, which a decoder reads in the next cell (a flipped bit, in doubt).
  std::map<std::pair<int, int>, int> flipped_bits;  // by cylinder and record
  // A scratch across a sector's data, that many bits long at one place of the sector's own: the same defect on
  // every revolution, which no vote of the copies undoes. Its bits are other bits written as good MFM (its first
  // and last wrong, the others at random), or with scratches_lose_flux no transition at all.
  std::map<std::pair<int, int>, int> scratched_bits;  // by cylinder and record
  bool scratches_lose_flux = false;
  // Damage of worn media and drives, seeded and repeatable, on every revolution at places of its own:
  double position_jitter_ns = 0;  // each transition off its place, uniform within this (it does not accumulate)
  // Each transition off its place by a Gaussian error of this deviation (nor does it accumulate).
  double gaussian_position_jitter_ns = 0;
  int dropouts = 0;  // arcs with no transition at all, each dropout_cells long
  int dropout_cells = 400;
  int spurious_pulses = 0;  // short pulses between real ones (noise)
  SpuriousPlace spurious_place = SpuriousPlace::after_pulse;
  double peak_shift_ns = 0;        // a transition between a short and a long interval pushed towards the long one
  std::uint8_t gap_3_byte = 0x4E;  // what follows each data record, as the controller that wrote it had it
  // The floppy as a drive whose head stood that many cylinders further in wrote it: track c + cylinder_offset holds
  // cylinder c's IDs and data, and a track that none of its cylinders falls on holds no ID. An SCP then has the
  // tracks up to the last one written.
  int cylinder_offset = 0;
};

// The cells (one byte of 0 or 1 each) of one track of head 0 at 250 kbps and 300 rpm: 100,000 of them.
std::vector<std::uint8_t> track_cells(const Floppy& floppy, int cylinder, const FluxOptions& options, int revolution);
// The MFM cells of bytes as a controller writes them, the first clock cell as after a zero bit.
std::vector<std::uint8_t> mfm_cells(const std::vector<std::uint8_t>& bytes);

// The times between flux transitions of each revolution of a track, in ns, and each revolution's length.
struct TrackFlux {
  std::vector<std::vector<double>> revolutions;
  std::vector<double> durations_ns;
};
TrackFlux track_flux(const Floppy& floppy, int cylinder, const FluxOptions& options);
// That flux as the decoder takes it, revolution by revolution.
std::vector<images::flux::Revolution> revolutions_of(const TrackFlux& flux);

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
