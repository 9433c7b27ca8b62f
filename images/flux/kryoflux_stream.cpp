#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "images/bytes.h"
#include "images/floppy_geometry.h"
#include "images/flux/flux_floppy.h"
#include "images/flux/flux_images.h"

namespace images::flux {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr double default_sample_hz = 18432000.0 * 73 / 56;
constexpr std::uint8_t out_of_band = 0x0D;
constexpr std::uint8_t oob_index = 2;
constexpr std::uint8_t oob_stream_end = 3;
constexpr std::uint8_t oob_kfinfo = 4;
constexpr std::uint8_t oob_end_of_file = 0x0D;
constexpr std::size_t oob_header_bytes = 4;  // 0Dh, its type, its 16-bit size
// The stream's codes besides the out-of-band one: Flux2 (00h-07h, a second byte), Nop1-Nop3 (08h-0Ah), Ovl16
// (0Bh: 10000h more to the next flux), Flux3 (0Ch, two more bytes), and Flux1 (0Eh-FFh, the value itself).
constexpr std::uint8_t last_flux2 = 0x07;
constexpr std::uint8_t last_nop = 0x0A;
constexpr std::uint8_t overflow16 = 0x0B;
constexpr std::uint8_t flux3 = 0x0C;
constexpr std::uint64_t overflow16_ticks = 0x10000;

// The value after "name=" in a KFInfo text, or 0.
double info_value(const std::string& text, const char* name) {
  const std::size_t at = text.find(name);
  if (at == std::string::npos) return 0;
  return std::strtod(text.c_str() + at + std::strlen(name), nullptr);
}

// One pass over a stream's codes: each flux transition with the stream position at which it ends, and each
// out-of-band block, until the end, a code cut short, or on_flux asks to stop (false).
template <typename OnFlux, typename OnBlock>
void walk_stream(const Bytes& file, OnFlux on_flux, OnBlock on_block) {
  std::size_t position = 0;  // bytes outside out-of-band blocks
  std::uint64_t overflow = 0;
  for (std::size_t at = 0; at < file.size();) {
    const std::uint8_t code = file[at];
    if (code == out_of_band) {
      if (at + oob_header_bytes > file.size()) return;
      const std::uint8_t type = file[at + 1];
      if (type == oob_end_of_file) return;
      const std::size_t size = get_u16le(file.data() + at + 2);
      if (!fits(at + oob_header_bytes, size, file.size())) return;
      on_block(type, file.data() + at + oob_header_bytes, size);
      at += oob_header_bytes + size;
      continue;
    }
    std::uint64_t value = 0;
    std::size_t length = 1;
    if (code <= last_flux2) {
      if (at + 2 > file.size()) return;
      value = std::uint64_t{code} << 8 | file[at + 1];
      length = 2;
    } else if (code <= last_nop) {
      length = static_cast<std::size_t>(code - last_flux2);  // Nop1 to Nop3
      at += length;
      position += length;
      continue;
    } else if (code == overflow16) {
      overflow += overflow16_ticks;
      at += 1;
      position += 1;
      if (overflow > (std::uint64_t{1} << 40)) return;  // an overflow run that never ends
      continue;
    } else if (code == flux3) {
      if (at + 3 > file.size()) return;
      value = std::uint64_t{file[at + 1]} << 8 | file[at + 2];
      length = 3;
    } else {
      value = code;
    }
    at += length;
    position += length;
    if (!on_flux(overflow + value, position)) return;
    overflow = 0;
  }
}

struct StreamFacts {
  std::vector<std::size_t> index_positions;
  double sample_hz = default_sample_hz;
  bool failed = false;
};

StreamFacts facts_of(const Bytes& file) {
  StreamFacts facts;
  walk_stream(
      file, [](std::uint64_t, std::size_t) { return true; },
      [&](std::uint8_t type, const std::uint8_t* data, std::size_t size) {
        if (type == oob_index && size >= 4) facts.index_positions.push_back(get_u32le(data));
        if (type == oob_stream_end && size >= 8 && get_u32le(data + 4) != 0) facts.failed = true;
        if (type == oob_kfinfo) {
          const double sample = info_value(std::string(reinterpret_cast<const char*>(data), size), "sck=");
          if (sample > 1e6 && sample < 1e9) facts.sample_hz = sample;
        }
      });
  return facts;
}

// The whole revolutions between index pulses, as many as the decoder joins; the partial ones before the first and
// after the last are dropped. A stream without index pulses is taken whole, as revolutions of unknown length.
std::vector<Revolution> revolutions_of(const Bytes& file, const StreamFacts& facts) {
  std::vector<Revolution> revolutions;
  const double ns_per_tick = 1e9 / facts.sample_hz;
  const std::vector<std::size_t>& indexes = facts.index_positions;
  const bool timed = indexes.size() >= 2;
  std::size_t next_index = 0;  // the index pulse that ends the revolution being gathered
  double total_ns = 0;
  Revolution current;
  const auto close = [&](double duration_ns) {
    current.duration_ns = duration_ns;
    if (!current.intervals_ns.empty()) revolutions.push_back(std::move(current));
    current = Revolution();
    total_ns = 0;
    return revolutions.size() < static_cast<std::size_t>(most_revolutions_decoded);
  };
  walk_stream(
      file,
      [&](std::uint64_t ticks, std::size_t position) {
        if (timed) {
          if (position <= indexes[0]) return true;  // before the first index
          while (next_index < indexes.size() && position > indexes[next_index]) {
            if (next_index > 0 && !close(total_ns)) return false;
            ++next_index;
          }
          if (next_index >= indexes.size()) return false;  // after the last index
        }
        const double ns = static_cast<double>(ticks) * ns_per_tick;
        total_ns += ns;
        if (current.intervals_ns.size() < most_intervals_per_revolution) {
          current.intervals_ns.push_back(interval_ns_of(ns));
        } else if (!timed && !close(0)) {
          return false;
        }
        return true;
      },
      [](std::uint8_t, const std::uint8_t*, std::size_t) {});
  if (!timed) {
    close(0);
  } else if (next_index > 0 && next_index < indexes.size()) {
    close(total_ns);  // the stream ends before its last index: what came of the turn is kept
  }
  return revolutions;
}

}  // namespace

bool looks_like_kryoflux_stream(const Bytes& file) {
  // A stream begins with an out-of-band block: its stream information or its KFInfo text.
  return file.size() >= 4 && file[0] == out_of_band && (file[1] == 1 || file[1] == oob_kfinfo);
}

std::vector<Revolution> kryoflux_revolutions(const Bytes& file) { return revolutions_of(file, facts_of(file)); }

Claim identify_kryoflux_file(const Bytes& file, std::string& reason) {
  if (!looks_like_kryoflux_stream(file)) return Claim::not_mine;
  reason = "a KryoFlux stream file: name the folder of its set, or one of its files named NAMEcc.h.raw";
  return Claim::refused;
}

namespace {

// A track file's name, NAMEcc.h.raw: its set's prefix, cylinder and head.
bool parse_kryoflux_name(const std::string& file_name, std::string& prefix, int& cylinder, int& head) {
  const std::size_t length = file_name.size();
  if (length < 8 || file_name.compare(length - 4, 4, ".raw") != 0) return false;
  const char* tail = file_name.c_str() + length - 8;  // "cc.h.raw"
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!digit(tail[0]) || !digit(tail[1]) || tail[2] != '.' || (tail[3] != '0' && tail[3] != '1')) return false;
  prefix = file_name.substr(0, length - 8);
  cylinder = (tail[0] - '0') * 10 + (tail[1] - '0');
  head = tail[3] - '0';
  return true;
}

}  // namespace

bool is_kryoflux_name(const std::string& file_name) {
  std::string prefix;
  int cylinder = 0;
  int head = 0;
  return parse_kryoflux_name(file_name, prefix, cylinder, head);
}

std::unique_ptr<FloppyUnit> open_kryoflux_folder(const std::vector<FolderFile>& files, const std::string& named,
                                                 const ImageReaders& readers, std::string& reason, std::string& note) {
  std::string wanted;
  int cylinder = 0;
  int head = 0;
  if (!named.empty()) parse_kryoflux_name(named, wanted, cylinder, head);
  struct Found {
    std::string prefix;
    int cylinder, head;
    const FolderFile* file;
  };
  std::vector<Found> found;
  for (const FolderFile& file : files) {
    std::string prefix;
    if (!parse_kryoflux_name(file.name, prefix, cylinder, head)) continue;
    if (!named.empty() && prefix != wanted) continue;
    found.push_back({prefix, cylinder, head, &file});
  }
  if (found.empty()) {
    reason = "a KryoFlux stream whose set cannot be found";
    return nullptr;
  }
  // In the order of the tracks, whatever order the folder lists them in; of a folder of several sets, the first
  // by name, and the others said.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return std::tie(a.prefix, a.cylinder, a.head) < std::tie(b.prefix, b.cylinder, b.head);
  });
  std::vector<KryoFluxMember> members;
  std::string other_sets;
  for (const Found& member : found) {
    if (member.prefix != found.front().prefix) {
      const std::string quoted = "\"" + member.prefix + "\"";
      if (other_sets.find(quoted) == std::string::npos && other_sets.size() < 200) {
        other_sets += (other_sets.empty() ? "" : ", ") + quoted;
      }
      continue;
    }
    members.push_back({member.cylinder, member.head, *member.file});
  }
  auto unit = open_kryoflux(members, reason, note, readers);
  if (unit && !other_sets.empty()) {
    note += "; the folder holds other sets too (" + other_sets + "): name one of their files to read one";
  }
  return unit;
}

std::unique_ptr<FloppyUnit> open_kryoflux(const std::vector<KryoFluxMember>& members, std::string& reason,
                                          std::string& note, const ImageReaders& readers) {
  FluxFloppy floppy(readers.rebuild);
  int failed = 0;
  int unread = 0;
  std::string skipped;
  std::size_t budget = largest_image;
  for (const KryoFluxMember& member : members) {
    if (member.cylinder < 0 || member.cylinder >= geometry::cylinders_of_any_drive || member.head < 0 ||
        member.head > 1) {
      continue;
    }
    // One file at a time, read, decoded and dropped: the set's memory is one track's.
    Bytes bytes;
    std::string why;
    if (!member.file.read(budget, bytes, why)) {
      ++unread;
      if (skipped.size() < 200) skipped += "; " + member.file.name + " left out: " + why;
      continue;
    }
    budget -= std::min(budget, bytes.size());
    const StreamFacts facts = facts_of(bytes);
    if (facts.failed) {
      ++failed;
      continue;  // the capture of this track failed: its sectors are missing
    }
    floppy.add_track(member.cylinder, member.head, revolutions_of(bytes, facts));
  }
  if (!floppy.any_track()) {
    reason = "KryoFlux streams with no track that can be read" + skipped;
    return nullptr;
  }
  note = floppy.summary().describe();
  if (failed > 0) note += "; " + std::to_string(failed) + " track capture(s) failed";
  if (unread > 3) skipped += "; " + std::to_string(unread) + " files of the set left out in all";
  note += skipped;
  return floppy.take();
}

}  // namespace images::flux
