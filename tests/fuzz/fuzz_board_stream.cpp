// Fuzz target: a Greaseweazle's flux stream, as its ReadFlux sends it. The
// decoding must end, and give one length for each whole revolution.
#include <cstdint>
#include <cstdlib>

#include "boards/greaseweazle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const boards::BoardFlux flux = boards::decode_flux_stream(data, size);
  if (flux.revolutions.size() != flux.revolution_ticks.size()) std::abort();
  if (flux.index_pulses > 0 && flux.revolutions.size() != static_cast<std::size_t>(flux.index_pulses - 1)) std::abort();
  return 0;
}
