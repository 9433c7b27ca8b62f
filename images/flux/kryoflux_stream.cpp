#include <cstdlib>
#include <cstring>

#include "images/floppy_geometry.h"
#include "images/flux/flux_floppy.h"
#include "images/flux/flux_images.h"
#include "images/little_endian.h"

namespace images::flux {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr double default_sample_hz = 18432000.0 * 73 / 56;
constexpr std::uint8_t out_of_band = 0x0D;
constexpr std::uint8_t oob_index = 2;
constexpr std::uint8_t oob_stream_end = 3;
constexpr std::uint8_t oob_kfinfo = 4;
constexpr std::uint8_t oob_end_of_file = 0x0D;

struct Stream {
  std::vector<std::uint64_t> flux;            // sample ticks of each transition
  std::vector<std::size_t> flux_at_position;  // stream position at which each transition ends
  std::vector<std::size_t> index_positions;
  double sample_hz = default_sample_hz;
  bool failed = false;
};

// The value after "name=" in a KFInfo text, or 0.
double info_value(const std::string& text, const char* name) {
  const std::size_t at = text.find(name);
  if (at == std::string::npos) return 0;
  return std::strtod(text.c_str() + at + std::strlen(name), nullptr);
}

Stream parse(const Bytes& file) {
  Stream stream;
  std::size_t position = 0;  // bytes outside out-of-band blocks
  std::uint64_t overflow = 0;
  for (std::size_t at = 0; at < file.size();) {
    const std::uint8_t code = file[at];
    if (code == out_of_band) {
      if (at + 4 > file.size()) break;
      const std::uint8_t type = file[at + 1];
      if (type == oob_end_of_file) break;
      const std::size_t size = get_u16le(file.data() + at + 2);
      if (!fits(at + 4, size, file.size())) break;
      const std::uint8_t* data = file.data() + at + 4;
      if (type == oob_index && size >= 4) stream.index_positions.push_back(get_u32le(data));
      if (type == oob_stream_end && size >= 8 && get_u32le(data + 4) != 0) stream.failed = true;
      if (type == oob_kfinfo) {
        const double sample = info_value(std::string(reinterpret_cast<const char*>(data), size), "sck=");
        if (sample > 1e6 && sample < 1e9) stream.sample_hz = sample;
      }
      at += 4 + size;
      continue;
    }
    std::uint64_t value = 0;
    std::size_t length = 1;
    if (code <= 0x07) {
      if (at + 2 > file.size()) break;
      value = std::uint64_t{code} << 8 | file[at + 1];
      length = 2;
    } else if (code <= 0x0A) {
      length = static_cast<std::size_t>(code - 0x07);  // Nop1 to Nop3
      at += length;
      position += length;
      continue;
    } else if (code == 0x0B) {
      overflow += 0x10000;
      at += 1;
      position += 1;
      if (overflow > (std::uint64_t{1} << 40)) break;  // an overflow run that never ends
      continue;
    } else if (code == 0x0C) {
      if (at + 3 > file.size()) break;
      value = std::uint64_t{file[at + 1]} << 8 | file[at + 2];
      length = 3;
    } else {
      value = code;
    }
    at += length;
    position += length;
    stream.flux.push_back(overflow + value);
    stream.flux_at_position.push_back(position);
    overflow = 0;
  }
  return stream;
}

// The whole revolutions between index pulses; the partial ones before the first and after the last are dropped.
std::vector<Revolution> revolutions_of(const Stream& stream) {
  std::vector<Revolution> revolutions;
  const double ns_per_tick = 1e9 / stream.sample_hz;
  std::size_t flux = 0;
  for (std::size_t index = 0; index + 1 < stream.index_positions.size(); ++index) {
    const std::size_t from = stream.index_positions[index];
    const std::size_t to = stream.index_positions[index + 1];
    while (flux < stream.flux.size() && stream.flux_at_position[flux] <= from) ++flux;
    Revolution revolution;
    double total = 0;
    for (; flux < stream.flux.size() && stream.flux_at_position[flux] <= to; ++flux) {
      const double ns = static_cast<double>(stream.flux[flux]) * ns_per_tick;
      total += ns;
      revolution.intervals_ns.push_back(ns > 4e9 ? 4000000000u : static_cast<std::uint32_t>(ns));
    }
    revolution.duration_ns = total;
    if (!revolution.intervals_ns.empty()) revolutions.push_back(std::move(revolution));
  }
  // A stream without index pulses is taken whole, as one revolution of unknown length.
  if (stream.index_positions.size() < 2 && !stream.flux.empty()) {
    Revolution revolution;
    for (std::uint64_t ticks : stream.flux) {
      const double ns = static_cast<double>(ticks) * ns_per_tick;
      revolution.intervals_ns.push_back(ns > 4e9 ? 4000000000u : static_cast<std::uint32_t>(ns));
    }
    revolutions.push_back(std::move(revolution));
  }
  return revolutions;
}

}  // namespace

bool looks_like_kryoflux_stream(const Bytes& file) {
  // A stream begins with an out-of-band block: its stream information or its KFInfo text.
  return file.size() >= 4 && file[0] == out_of_band && (file[1] == 1 || file[1] == oob_kfinfo);
}

std::unique_ptr<FloppyUnit> open_kryoflux(const std::map<std::pair<int, int>, Bytes>& tracks, std::string& reason,
                                          std::string& note) {
  FluxFloppy floppy;
  int failed = 0;
  for (const auto& [place, bytes] : tracks) {
    const auto [cylinder, head] = place;
    if (cylinder < 0 || cylinder >= geometry::cylinders_of_any_drive || head < 0 || head > 1) continue;
    const Stream stream = parse(bytes);
    if (stream.failed) {
      ++failed;
      continue;  // the capture of this track failed: its sectors are missing
    }
    floppy.add_track(cylinder, head, revolutions_of(stream));
  }
  if (!floppy.any_track()) {
    reason = "KryoFlux streams with no track that can be read";
    return nullptr;
  }
  note = floppy.summary().describe();
  if (failed > 0) note += "; " + std::to_string(failed) + " track capture(s) failed";
  return floppy.take();
}

}  // namespace images::flux
