#include "images/merged_floppy.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "images/copy_vote.h"
#include "images/floppy_geometry.h"
#include "images/sector_image.h"
#include "platform/bios_status.h"

namespace images {
namespace {

// The bytes of the sectors of every read, each distinct 256 bytes held once: reads of one floppy mostly agree.
class SectorPool {
 public:
  std::uint32_t index_of(const std::uint8_t* bytes) {
    const std::string_view key(reinterpret_cast<const char*>(bytes), geometry::sector_bytes);
    const auto found = indexes_.find(key);
    if (found != indexes_.end()) return found->second;
    contents_.push_back(std::make_unique<std::array<std::uint8_t, geometry::sector_bytes>>());
    std::memcpy(contents_.back()->data(), bytes, geometry::sector_bytes);
    const auto index = static_cast<std::uint32_t>(contents_.size() - 1);
    indexes_.emplace(std::string_view(reinterpret_cast<const char*>(contents_.back()->data()), geometry::sector_bytes),
                     index);
    return index;
  }
  const std::uint8_t* bytes(std::uint32_t index) const { return contents_[index]->data(); }

 private:
  std::vector<std::unique_ptr<std::array<std::uint8_t, geometry::sector_bytes>>> contents_;  // never moved
  std::unordered_map<std::string_view, std::uint32_t> indexes_;
};

// One read as the vote needs it, and no more: each sector's status, its bytes in the pool (or none given, where the
// read left the buffer as it was), what it was rebuilt from, and where the read came from. The read itself (its file,
// its flux) is let go, so that a merge of a thousand reads holds a few megabytes, not a thousand floppies.
class ReadForTheVote final : public FloppyUnit {
 public:
  ReadForTheVote(FloppyUnit& read, SectorPool& pool) : pool_(pool), provenance_(read.provenance()) {
    // Two fillers tell the bytes a read gave from a buffer it left alone.
    std::uint8_t first[geometry::sector_bytes], second[geometry::sector_bytes];
    for (int cylinder = 0; cylinder < geometry::cylinders_of_any_drive; ++cylinder) {
      for (int head = 0; head < geometry::heads; ++head) {
        for (int record = 1; record <= geometry::sectors_per_track; ++record) {
          const SectorId id = {static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
                               static_cast<std::uint8_t>(record), 1};
          std::memset(first, 0x00, sizeof first);
          std::memset(second, 0xFF, sizeof second);
          Sector& sector = sectors_[slot(cylinder, head, record)];
          sector.status = read.read_sector(id, first);
          read.read_sector(id, second);
          sector.given = std::memcmp(first, second, sizeof first) == 0;
          if (sector.given) sector.bytes = pool_.index_of(first);
          if (const Rebuilt from = read.rebuilt(id); from.copies > 0) rebuilt_[slot(cylinder, head, record)] = from;
        }
      }
    }
  }
  std::uint8_t read_sector(const SectorId& id, std::uint8_t* buffer) override {
    const Sector* sector = id.size_code == 1 ? find(id) : nullptr;
    if (sector == nullptr) return bios_status::missing_address_mark;
    if (sector->given) std::memcpy(buffer, pool_.bytes(sector->bytes), geometry::sector_bytes);
    return sector->status;
  }
  Rebuilt rebuilt(const SectorId& id) const override {
    if (find(id) == nullptr) return {};
    const auto found = rebuilt_.find(slot(id.cylinder, id.head, id.record));
    return found == rebuilt_.end() ? Rebuilt{} : found->second;
  }
  Provenance provenance() const override { return provenance_; }

 private:
  struct Sector {
    std::uint32_t bytes = 0;
    std::uint8_t status = 0;
    bool given = false;
  };
  const Sector* find(const SectorId& id) const {
    if (id.record < 1 || id.record > geometry::sectors_per_track || id.cylinder >= geometry::cylinders_of_any_drive ||
        id.head >= geometry::heads) {
      return nullptr;
    }
    return &sectors_[slot(id.cylinder, id.head, id.record)];
  }
  static std::size_t slot(int cylinder, int head, int record) {
    return (static_cast<std::size_t>(cylinder) * geometry::heads + static_cast<std::size_t>(head)) *
               geometry::sectors_per_track +
           static_cast<std::size_t>(record - 1);
  }
  SectorPool& pool_;
  Provenance provenance_;
  std::array<Sector, geometry::cylinders_of_any_drive * geometry::heads * geometry::sectors_per_track> sectors_{};
  std::unordered_map<std::size_t, Rebuilt> rebuilt_;  // by slot: few sectors of a read are rebuilt
};

}  // namespace

std::unique_ptr<FloppyUnit> merge_reads(std::vector<std::unique_ptr<FloppyUnit>> reads,
                                        const std::vector<std::string>& names, std::string& reason, std::string& note,
                                        bool rebuild) {
  auto merged = std::make_unique<SectorImage>();
  std::vector<int> taken_from(reads.size(), 0);
  std::vector<std::string> conflicts;
  std::vector<std::string> doubts;
  int conflict_count = 0;
  int doubt_count = 0;
  // Every read's copy of one sector at a time, and the good ones grouped by their bytes: the vote is linear.
  std::vector<std::uint8_t> copies(reads.size() * geometry::sector_bytes);
  std::vector<std::uint8_t> statuses(reads.size());
  const auto copy_of = [&](std::size_t read) { return copies.data() + read * geometry::sector_bytes; };
  const auto bytes_of = [&](std::size_t read) {
    return std::string_view(reinterpret_cast<const char*>(copy_of(read)), geometry::sector_bytes);
  };
  for (int cylinder = 0; cylinder < geometry::cylinders_of_any_drive; ++cylinder) {
    for (int head = 0; head < geometry::heads; ++head) {
      for (int record = 1; record <= geometry::sectors_per_track; ++record) {
        const SectorId id = {static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
                             static_cast<std::uint8_t>(record), 1};
        std::vector<std::size_t> good_reads;
        std::vector<std::string_view> good_copies;
        for (std::size_t read = 0; read < reads.size(); ++read) {
          statuses[read] = reads[read]->read_sector(id, copy_of(read));
          // Without rebuilding, a copy that a read only rebuilt is damaged, its bytes kept.
          if (!rebuild && bios_status::read_well(statuses[read]) && reads[read]->rebuilt(id).copies > 0)
            statuses[read] = bios_status::data_crc_error;
          if (!bios_status::read_well(statuses[read])) continue;
          good_reads.push_back(read);
          good_copies.push_back(bytes_of(read));
        }
        const CopyVote vote = vote_among(good_copies);
        std::vector<std::size_t> leaders;
        for (const std::size_t leader : vote.leaders) leaders.push_back(good_reads[leader]);
        if (vote.distinct > 1 && geometry::is_directory_sector(cylinder, head, record)) {
          reason = "not reads of the same floppy: their directories differ";
          return nullptr;
        }
        const auto reads_named = [&](auto chosen) {
          std::string said;
          for (std::size_t read = 0; read < reads.size(); ++read) {
            if (bios_status::read_well(statuses[read]) && chosen(read)) said += (said.empty() ? "" : " ") + names[read];
          }
          return said;
        };
        const std::string where = std::to_string(cylinder) + "/" + std::to_string(record);
        if (leaders.size() > 1) {
          ++doubt_count;
          if (doubts.size() < 4) {
            doubts.push_back(where + " (" + reads_named([&](std::size_t read) {
                               return std::any_of(leaders.begin(), leaders.end(), [&](std::size_t leader) {
                                 return bytes_of(read) == bytes_of(leader);
                               });
                             }) +
                             ")");
          }
          // Kept for --salvage: of the copies in doubt, the one with the most different byte values (a read's
          // filler of one value, as dd's zeros, has few), then the greatest bytes: never the order of the reads.
          const auto variety = [&](std::size_t read) {
            std::bitset<256> seen;
            for (std::size_t i = 0; i < geometry::sector_bytes; ++i) seen.set(copy_of(read)[i]);
            return seen.count();
          };
          const std::size_t kept = *std::max_element(leaders.begin(), leaders.end(), [&](std::size_t a, std::size_t b) {
            const std::size_t variety_a = variety(a), variety_b = variety(b);
            return variety_a != variety_b ? variety_a < variety_b : bytes_of(a) < bytes_of(b);
          });
          merged->put(cylinder, head, record, bios_status::data_crc_error, copy_of(kept));
          continue;
        }
        if (!leaders.empty()) {
          const std::size_t best = leaders.front();
          if (vote.distinct > 1) {
            ++conflict_count;
            if (conflicts.size() < 4) {
              conflicts.push_back(where + " (" + names[best] + " against " +
                                  reads_named([&](std::size_t read) { return bytes_of(read) != bytes_of(best); }) +
                                  ")");
            }
          }
          merged->put(cylinder, head, record, statuses[best], copy_of(best));
          // A copy that a read had to rebuild stays rebuilt, unless another read has it with a good CRC.
          const bool read_well_somewhere = std::any_of(good_reads.begin(), good_reads.end(), [&](std::size_t read) {
            return bytes_of(read) == bytes_of(best) && reads[read]->rebuilt(id).copies == 0;
          });
          if (!read_well_somewhere) merged->mark_rebuilt(cylinder, head, record, reads[best]->rebuilt(id));
          if (head == 0 && cylinder < geometry::walked_cylinders) ++taken_from[best];
          continue;
        }
        // Bad in every read: the first read's status, with the bytes of the first read that kept any.
        std::size_t with_bytes = 0;
        while (with_bytes < reads.size() && !bios_status::bytes_kept(statuses[with_bytes])) ++with_bytes;
        if (with_bytes < reads.size()) {
          merged->put(cylinder, head, record, statuses[with_bytes], copy_of(with_bytes));
        } else if (statuses[0] != bios_status::missing_address_mark) {
          merged->put(cylinder, head, record, statuses[0], copy_of(0));
        }
      }
    }
  }
  note = "merged from " + std::to_string(reads.size()) + " reads:";
  for (std::size_t read = 0; read < reads.size(); ++read) {
    note += (read == 0 ? " " : ", ") + std::to_string(taken_from[read]) +
            (taken_from[read] == 1 ? " sector" : " sectors") + " from " + names[read];
  }
  const auto listed = [](const std::vector<std::string>& places, int count) {
    std::string said = " (cylinder/sector:";
    for (const std::string& place : places) said += " " + place;
    return said + (count > static_cast<int>(places.size()) ? " ...)" : ")");
  };
  if (conflict_count > 0) {
    note += "; " + std::to_string(conflict_count) + " sector" + (conflict_count == 1 ? "" : "s") +
            " whose good copies differ, the copy most reads agree on taken" + listed(conflicts, conflict_count);
  }
  if (doubt_count > 0) {
    note += "; " + std::to_string(doubt_count) + " sector" + (doubt_count == 1 ? "" : "s") +
            " whose good copies differ with as many reads for each, in doubt: read as damaged" +
            listed(doubts, doubt_count);
  }
  return merged;
}

std::unique_ptr<FloppyUnit> MergingOpener::open(const std::string&, std::string& reason, std::string& note) {
  SectorPool pool;  // first: it outlives the reads that hold their sectors in it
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
    reads.push_back(std::make_unique<ReadForTheVote>(*floppy, pool));
  }
  std::string merged;
  auto floppy = merge_sourced_reads(std::move(reads), reads_, reason, merged, rebuild_);
  note = notes + merged;
  return floppy;
}

std::unique_ptr<FloppyUnit> merge_sourced_reads(std::vector<std::unique_ptr<FloppyUnit>> reads,
                                                const std::vector<std::string>& names, std::string& reason,
                                                std::string& note, bool rebuild) {
  Provenance provenance;
  provenance.source.path = "--merge of " + std::to_string(reads.size()) + " reads";
  provenance.source.format = "merged reads";
  for (std::size_t r = 0; r < reads.size(); ++r) {
    SourceFile source = reads[r]->provenance().source;
    if (source.path.empty()) source.path = names[r];
    provenance.reads.push_back(source);
  }
  auto floppy = merge_reads(std::move(reads), names, reason, note, rebuild);
  if (!floppy) return nullptr;
  return std::make_unique<SourcedUnit>(std::move(floppy), std::move(provenance));
}

}  // namespace images
