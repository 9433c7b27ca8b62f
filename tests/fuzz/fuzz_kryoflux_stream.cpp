// Fuzz target: a KryoFlux stream file as the track of cylinder 0, head 0
// (the first byte as its cylinder, for a few tracks more), decoded and read.
#include <map>

#include "images/flux/flux_images.h"
#include "tests/fuzz/format_row.h"
#include "tests/support/kryoflux_set.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::map<std::pair<int, int>, std::vector<std::uint8_t>> tracks;
  tracks[{data[0] % 80, 0}] = std::vector<std::uint8_t>(data + 1, data + size);
  std::string reason;
  std::string note;
  auto unit = images::flux::open_kryoflux(testing_support::kryoflux_members(tracks), reason, note);
  if (unit) fuzzing::read_through(*unit);
  return 0;
}
