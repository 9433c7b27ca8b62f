#include "images/merged_floppy.h"

#include <cstring>

#include "images/floppy_geometry.h"
#include "images/sector_image.h"
#include "platform/bios_status.h"

namespace images {
namespace {

using Sector = std::vector<std::uint8_t>;

bool kept_bytes(std::uint8_t status) {
  return bios_status::read_well(status) || status == bios_status::data_crc_error;
}

constexpr int first_directory_sector = 5;
constexpr int directory_sectors = 3;

}  // namespace

std::unique_ptr<FloppyUnit> merge_reads(std::vector<std::unique_ptr<FloppyUnit>> reads,
                                        const std::vector<std::string>& names, std::string& reason,
                                        std::string& note) {
  auto merged = std::make_unique<SectorImage>();
  std::vector<int> taken_from(reads.size(), 0);
  std::vector<std::string> conflicts;
  int conflict_count = 0;
  for (int cylinder = 0; cylinder < geometry::cylinders_of_any_drive; ++cylinder) {
    for (int head = 0; head < geometry::heads; ++head) {
      for (int record = 1; record <= geometry::sectors_per_track; ++record) {
        const SectorId id = {static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
                             static_cast<std::uint8_t>(record), 1};
        std::vector<Sector> copies(reads.size(), Sector(geometry::sector_bytes));
        std::vector<std::uint8_t> statuses(reads.size());
        for (std::size_t read = 0; read < reads.size(); ++read) statuses[read] = reads[read]->read_sector(id, copies[read].data());
        // The good copy that the most good copies agree with; the first of those in the order of the reads.
        int best = -1;
        int best_votes = 0;
        bool differ = false;
        for (std::size_t read = 0; read < reads.size(); ++read) {
          if (!bios_status::read_well(statuses[read])) continue;
          int votes = 0;
          for (std::size_t other = 0; other < reads.size(); ++other) {
            if (bios_status::read_well(statuses[other]) && copies[other] == copies[read]) ++votes;
          }
          if (best >= 0 && copies[read] != copies[best]) differ = true;
          if (votes > best_votes) {
            best_votes = votes;
            best = static_cast<int>(read);
          }
        }
        if (differ) {
          const bool directory = cylinder == 0 && head == 0 && record >= first_directory_sector &&
                                 record < first_directory_sector + directory_sectors;
          if (directory) {
            reason = "not reads of the same floppy: their directories differ";
            return nullptr;
          }
          ++conflict_count;
          if (conflicts.size() < 4) {
            std::string names_of_differing;
            for (std::size_t read = 0; read < reads.size(); ++read) {
              if (bios_status::read_well(statuses[read]) && copies[read] != copies[best]) {
                names_of_differing += " " + names[read];
              }
            }
            conflicts.push_back(std::to_string(cylinder) + "/" + std::to_string(record) + " (" + names[best] +
                                " against" + names_of_differing + ")");
          }
        }
        if (best >= 0) {
          merged->put(cylinder, head, record, statuses[best], copies[best].data());
          if (head == 0 && cylinder < geometry::walked_cylinders) ++taken_from[best];
          continue;
        }
        // Bad in every read: the first read's status, with the bytes of the first read that kept any.
        std::size_t with_bytes = 0;
        while (with_bytes < reads.size() && !kept_bytes(statuses[with_bytes])) ++with_bytes;
        if (with_bytes < reads.size()) {
          merged->put(cylinder, head, record, statuses[with_bytes], copies[with_bytes].data());
        } else if (statuses[0] != bios_status::missing_address_mark) {
          merged->put(cylinder, head, record, statuses[0], copies[0].data());
        }
      }
    }
  }
  note = "merged from " + std::to_string(reads.size()) + " reads:";
  for (std::size_t read = 0; read < reads.size(); ++read) {
    note += (read == 0 ? " " : ", ") + std::to_string(taken_from[read]) + (taken_from[read] == 1 ? " sector" : " sectors") +
            " from " + names[read];
  }
  if (conflict_count > 0) {
    note += "; " + std::to_string(conflict_count) + " sector" + (conflict_count == 1 ? "" : "s") +
            " whose good copies differ, the copy most reads agree on taken (cylinder/sector:";
    for (const std::string& conflict : conflicts) note += " " + conflict;
    note += conflict_count > static_cast<int>(conflicts.size()) ? " ...)" : ")";
  }
  return merged;
}

std::unique_ptr<FloppyUnit> MergingOpener::open(const std::string&, std::string& reason, std::string& note) {
  std::vector<std::unique_ptr<FloppyUnit>> reads;
  std::string notes;
  for (const std::string& read : reads_) {
    std::string why;
    std::string said;
    auto floppy = each_.open(read, why, said);
    if (!floppy) {
      reason = read + ": " + why;
      return nullptr;
    }
    if (!said.empty()) notes += read + ": " + said + "; ";
    reads.push_back(std::move(floppy));
  }
  std::string merged;
  auto floppy = merge_reads(std::move(reads), reads_, reason, merged);
  note = notes + merged;
  return floppy;
}

}  // namespace images
