// Fuzz target: the MFM decoder on arbitrary flux: 16-bit intervals (in
// units of 25 ns) of one or more revolutions; it must end, stay within its
// sectors and never put a sector of another track.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "images/flux/mfm_decoder.h"
#include "platform/bios_status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<images::flux::Revolution> revolutions(1);
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const std::uint32_t ticks = static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    if (ticks == 0xFFFF) {
      revolutions.emplace_back();  // an index pulse
      continue;
    }
    revolutions.back().intervals_ns.push_back(ticks * 25);
    revolutions.back().duration_ns += ticks * 25.0;
  }
  images::SectorImage floppy;
  double cell_ns = 0;
  images::flux::decode_flux_track(revolutions, 5, 0, floppy, cell_ns);
  std::uint8_t buffer[256];
  for (int cylinder = 0; cylinder < 8; ++cylinder) {
    for (int record = 1; record <= 16; ++record) {
      const std::uint8_t status =
          floppy.read_sector({static_cast<std::uint8_t>(cylinder), 0, static_cast<std::uint8_t>(record), 1}, buffer);
      if (cylinder != 5 && status != bios_status::missing_address_mark) std::abort();
    }
  }
  return 0;
}
