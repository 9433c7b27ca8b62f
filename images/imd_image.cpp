// ImageDisk (Dave Dunfield's IMD): "IMD " and a comment ended by 1Ah, then each track:
//   mode (0-5: FM or MFM at 500, 300, 250 kbit/s), cylinder, head (bit 7: a cylinder map follows, bit 6: a head
//   map), sectors, size code (FFh: a table of sizes follows);
//   the sector numbering map, the cylinder map, the head map, the sizes (16-bit), one entry per sector;
//   then per sector a data record: 0 no data, 1 data, 2 one byte for all of it, 3 and 4 the same with a deleted
//   mark, 5 to 8 the four with a data error.
#include <set>
#include <utility>

#include "images/bytes.h"
#include "images/floppy_geometry.h"
#include "images/passed_over.h"
#include "images/sector_image.h"
#include "images/tool_images.h"
#include "platform/bios_status.h"

namespace images {
namespace {

constexpr std::uint8_t cylinder_map = 0x80, head_map = 0x40;

std::uint8_t status_of_record(std::uint8_t type) {
  switch (type) {
    case 1:
    case 2: return bios_status::normal_end;
    case 3:
    case 4: return bios_status::deleted_data;
    default: return bios_status::data_crc_error;  // 5 to 8
  }
}

}  // namespace

std::unique_ptr<FloppyUnit> open_imd(ImageBytes file, const ImageReaders& readers, std::string& reason,
                                     std::string& note) {
  std::size_t at = 0;
  while (at < file.size() && file[at] != 0x1A) ++at;
  ++at;
  auto floppy = std::make_unique<SectorImage>(readers.meter);
  std::vector<std::uint8_t> bytes;
  int tracks = 0;
  long long passed_over = 0;
  int repeated_tracks = 0, crowded_tracks = 0;
  std::set<std::pair<int, int>> tracks_read;
  // The work follows the file's bytes: a track named again, and the sectors of a track past what one holds, are
  // passed over by their lengths, unread.
  const auto say_passed_over = [&] {
    if (passed_over > 0) {
      add_to_note(note, std::to_string(passed_over) + (passed_over == 1 ? " sector" : " sectors") +
                            " of a size that no floppy of 128 to 1,024-byte sectors has " +
                            (passed_over == 1 ? "is" : "are") + " passed over, unread");
    }
    if (repeated_tracks > 0) add_to_note(note, tracks_again_text(repeated_tracks));
    if (crowded_tracks > 0) add_to_note(note, crowded_tracks_text(crowded_tracks));
  };
  const auto cut_short = [&](const std::string& where) {
    if (tracks == 0) {
      reason = "an ImageDisk file damaged in its first track (" + where + ")";
      return false;
    }
    note = std::string("the file is damaged after its ") + std::to_string(tracks) + " whole tracks (" + where +
           "): the sectors before it are read";
    say_passed_over();
    return true;
  };
  while (at < file.size()) {
    if (file.size() - at < 5) return cut_short("a track header cut short") ? std::move(floppy) : nullptr;
    const std::uint8_t mode = file[at], cylinder = file[at + 1], head_byte = file[at + 2], count = file[at + 3],
                       size = file[at + 4];
    const int head = head_byte & 0x3F;
    if (mode > 5 || head > 1 || (size > 6 && size != 0xFF))
      return cut_short("a track header that is none") ? std::move(floppy) : nullptr;
    at += 5;
    const std::size_t maps =
        count * (1u + ((head_byte & cylinder_map) ? 1 : 0) + ((head_byte & head_map) ? 1 : 0) + (size == 0xFF ? 2 : 0));
    if (file.size() - at < maps) return cut_short("its maps cut short") ? std::move(floppy) : nullptr;
    const std::uint8_t* numbers = &file[at];
    const std::uint8_t* cylinders = (head_byte & cylinder_map) ? numbers + count : nullptr;
    const std::uint8_t* heads = (head_byte & head_map) ? numbers + count * (cylinders ? 2 : 1) : nullptr;
    const std::uint8_t* sizes = size == 0xFF ? numbers + count * (1 + (cylinders ? 1 : 0) + (heads ? 1 : 0)) : nullptr;
    at += maps;
    const bool again = !tracks_read.insert({cylinder, head}).second;
    if (again) ++repeated_tracks;
    if (!again && count > geometry::most_sectors_a_track) ++crowded_tracks;
    for (int sector = 0; sector < count; ++sector) {
      const std::size_t length = sizes ? get_u16le(sizes + 2 * sector) : std::size_t{128} << size;
      if (at >= file.size()) return cut_short("a sector's record cut short") ? std::move(floppy) : nullptr;
      const std::uint8_t type = file[at++];
      if (type > 8) return cut_short("a sector record of no known type") ? std::move(floppy) : nullptr;
      int size_code = -1;
      for (int code = 0; code <= 3; ++code) size_code = (std::size_t{128} << code) == length ? code : size_code;
      const bool filled = type % 2 == 0;
      const std::size_t stored = type == 0 ? 0 : filled ? 1 : length;
      if (file.size() - at < stored) return cut_short("a sector's data cut short") ? std::move(floppy) : nullptr;
      if (size_code < 0 || again || static_cast<std::size_t>(sector) >= geometry::most_sectors_a_track) {
        count_work(readers.meter, 1);
        at += stored;
        if (size_code < 0 && !again) ++passed_over;  // a size these floppies never have
        continue;
      }
      bytes.assign(length, 0);
      std::uint8_t status = bios_status::no_data;
      if (type != 0) {
        if (filled) {
          bytes.assign(length, file[at]);
        } else {
          std::copy(file.begin() + static_cast<std::ptrdiff_t>(at),
                    file.begin() + static_cast<std::ptrdiff_t>(at + length), bytes.begin());
        }
        at += stored;
        status = status_of_record(type);
      }
      const SectorId id = {cylinders ? cylinders[sector] : cylinder,
                           static_cast<std::uint8_t>(heads ? heads[sector] : head), numbers[sector],
                           static_cast<std::uint8_t>(size_code)};
      floppy->put_found(cylinder, head, id, status, bytes.data());
    }
    ++tracks;
  }
  say_passed_over();
  return floppy;
}

// ImageDisk: "IMD " and a comment that ends with 1Ah, then the tracks.
Claim identify_imd(const ImageBytes& file, std::string& reason) {
  if (!starts_with(file, "IMD ")) return Claim::not_mine;
  // A comment that never ends leaves no track to read: a file cut short, said as one.
  if (std::memchr(file.data(), 0x1A, file.size()) == nullptr) {
    reason = "an ImageDisk file cut short in its header";
    return Claim::damaged;
  }
  return Claim::mine;
}

}  // namespace images
