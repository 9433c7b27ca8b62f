/*
 * Reads a floppy through a flux board, all of it at the first sector asked for, and answers later
 * requests from memory. read_disk picks one cylinder at a time, and read_track turns its flux into
 * sectors, trying again while needed ones are missing. Cylinder 0 comes first, because its
 * directory decides whether the floppy is accepted, whether earlier captures may be merged, and in
 * which order the rest is read. When the reading ends, the drive is stopped before the capture,
 * the sector image and the log go to the host. board_report is a separate short trial of the board
 * and drive that keeps no file.
 */
#include "boards/board_floppy.h"

#include "images/flux/flux_floppy.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "images/flux/flux_floppy.h"
#include "images/flux/flux_images.h"
#include "images/flux/mfm_decoder.h"
#include "images/format_row.h"
#include "images/imd_writer.h"
#include "platform/bios_status.h"

namespace boards {
namespace {

// read_track's tick limit and read_disk's time budget write the same quarter second as 0.25 and
// 250 ms, so a change here concerns them too.
constexpr double longest_turn_s = 0.25;  // 240 rpm: the slowest a drive turns

using images::geometry::sectors_per_track;
constexpr int geometry_bytes = images::geometry::sector_bytes;

// Two reads of a track in a row that bring no sector more: the floppy gives no more there, and is spared.
constexpr int fruitless_reads_to_give_up = 2;

// The cylinder is the one in the sector's ID, not the track under the head: the two differ when
// cylinder_offset_ is not 0.
images::SectorId own_sector(int cylinder, int head, int record) {
  return {static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head), static_cast<std::uint8_t>(record), 1};
}

// One revolution of a board's stream in the decoder's terms.
images::flux::Revolution revolution_of(const BoardFlux& flux, std::size_t r, double sample_hz) {
  images::flux::Revolution revolution;
  // Ticks become nanoseconds through the board's own clock: at 72 MHz, 144 ticks are 144 * 1e9 /
  // 72e6 = 2000 ns.
  revolution.duration_ns = static_cast<double>(flux.revolution_ticks[r]) * 1e9 / sample_hz;
  revolution.intervals_ns.reserve(flux.revolutions[r].size());
  for (const std::uint32_t ticks : flux.revolutions[r])
    revolution.intervals_ns.push_back(images::flux::interval_ns_of(ticks * 1e9 / sample_hz));
  return revolution;
}

// A sector that is not held counts as not read well; its status is looked at only when get found
// it.
bool is_read_well(const images::SectorImage& sectors, int cylinder, int head, int record) {
  std::uint8_t status = 0;
  const std::uint8_t* bytes = nullptr;
  return sectors.get(cylinder, head, record, status, bytes) && bios_status::read_well(status);
}

}  // namespace

// Nothing is read yet: the drive first turns at the first read_sector, and the earlier captures
// stay unopened until this floppy's directory has been read.
BoardFloppy::BoardFloppy(std::unique_ptr<platform::SerialLink> link, std::unique_ptr<Greaseweazle> board,
                         const BoardOptions& options, BoardHost& host, std::string name,
                         std::vector<EarlierCapture> earlier)
    : link_(std::move(link)),
      board_(std::move(board)),
      options_(options),
      host_(host),
      name_(std::move(name)),
      earlier_captures_(std::move(earlier)) {}

// After a read that ran to its end this does nothing, as selected_ is already false.
BoardFloppy::~BoardFloppy() { finish_with_board(); }

std::uint8_t BoardFloppy::read_sector(const images::SectorId& id, std::uint8_t* buffer) {
  if (!read_) {
    // Set before the read, so that a read that failed or threw is not started again by the next
    // sector asked for.
    read_ = true;
    try {
      read_disk();
    } catch (...) {
      // Out of memory or any other way out: the drive stops first, and a stop held meanwhile is let go.
      finish_with_board();
      host_.clear_progress();
      host_.read_ended();
      throw;
    }
  }
  // A status for the whole floppy wins over the sectors held: a refused floppy leaves its sectors
  // in sectors_, and they must not be given out.
  if (whole_floppy_status_ != 0) return whole_floppy_status_;
  return sectors_.read_sector(id, buffer);
}

// Rebuilt sectors count here too when their status is good.
int BoardFloppy::good_sectors(int cylinder, int head) const {
  int good = 0;
  for (int record = 1; record <= sectors_per_track; ++record) good += is_read_well(sectors_, cylinder, head, record);
  return good;
}

// The picture shows head 0 only. A good sector is '*' when rebuilt, else the sign of its document,
// or '.' when it is in none: document 9 gives '9' and document 10 gives 'A'. A sector not read
// well is '?' when its bytes were kept and '#' when there are none.
char BoardFloppy::sign_of(int cylinder, int record) const {
  std::uint8_t status = 0;
  const std::uint8_t* bytes = nullptr;
  if (!sectors_.get(cylinder, 0, record, status, bytes)) return ReadPicture::not_read_yet;
  const int document = needs_.known ? needs_.at(cylinder, record) : 0;
  if (bios_status::read_well(status)) {
    if (sectors_.rebuilt(own_sector(cylinder, 0, record)).copies > 0) return '*';
    return document == 0 ? '.' : "123456789ABCDEFGHIJKL"[document - 1];
  }
  return bios_status::bytes_kept(status) ? '?' : '#';
}

// Draws every cylinder afresh from sectors_, as a new answer about the documents can change the
// signs of tracks read long before.
void BoardFloppy::show_progress(int cylinder) {
  ReadPicture picture;
  picture.cylinders = options_.cylinders;
  picture.cylinder = cylinder;
  picture.good = good_;
  picture.retries = retries_;
  for (int c = 0; c < options_.cylinders; ++c) {
    for (int record = 1; record <= sectors_per_track; ++record) picture.signs[c][record - 1] = sign_of(c, record);
  }
  // The pace of this read's tracks, retries and all, for the tracks still to read.
  if (tracks_read_now_ > 0) {
    // With 30 tracks read in 90000 ms, a track takes 3000 ms, and 50 more give 150 seconds. Tracks
    // taken from an earlier capture are not in the pace: they only lower tracks_to_read_. The
    // extra read of look_a_track_further is in no total, so the difference is held at 0 or above.
    const std::int64_t spent_ms = link_->milliseconds() - started_ms_;
    picture.seconds_left = spent_ms / tracks_read_now_ * std::max(tracks_to_read_ - tracks_read_now_, 0) / 1000;
  }
  host_.progress(picture);
}

// Decides which sectors are worth a retry. While the documents are not known every sector is; once
// they are, head 1 has none outside the directory sectors, and head 0 only those that a document
// uses. The answer can change after each ask_needs.
bool BoardFloppy::needed(int cylinder, int head, int record) const {
  if (options_.retry_all || !needs_.known || images::geometry::is_directory_sector(cylinder, head, record)) return true;
  return head == 0 && needs_.at(cylinder, record) != 0;
}

// Zero lets read_track leave the track, even when sectors that no document uses are still damaged.
int BoardFloppy::needed_and_not_read(int cylinder, int head) const {
  int count = 0;
  for (int record = 1; record <= sectors_per_track; ++record)
    count += needed(cylinder, head, record) && !is_read_well(sectors_, cylinder, head, record);
  return count;
}

// Without a function to ask, needs_ stays as it is.
void BoardFloppy::ask_needs() {
  if (needs_of_) needs_ = needs_of_(sectors_);
}

// Puts sectors of before back into sectors_ where they beat what is there now. It works sector by
// sector, and one that before does not hold is left alone, so an empty before changes nothing. On
// a tie the present one stays: two good CRC reads, two rebuilt ones or two damaged ones.
void BoardFloppy::keep_the_better(int cylinder, int head, const images::SectorImage& before) {
  for (int record = 1; record <= sectors_per_track; ++record) {
    std::uint8_t status = 0;
    const std::uint8_t* bytes = nullptr;
    if (!before.get(cylinder, head, record, status, bytes)) continue;
    const images::SectorId id = own_sector(cylinder, head, record);
    const bool was_good = bios_status::read_well(status);
    const bool was_rebuilt = before.rebuilt(id).copies > 0;
    const bool now_good = is_read_well(sectors_, cylinder, head, record);
    const bool now_rebuilt = sectors_.rebuilt(id).copies > 0;
    // Good over damaged, a good CRC over a rebuilding; damaged bytes of an earlier read where this one has none.
    const bool keep_before = (was_good && (!now_good || (now_rebuilt && !was_rebuilt))) ||
                             (!was_good && !now_good && !sectors_.has(cylinder, head, record));
    if (!keep_before) continue;
    sectors_.put(cylinder, head, record, status, bytes);
    // The mark goes with the bytes, or a rebuilt sector would pass for one with a good CRC in the
    // next comparison.
    if (was_rebuilt) sectors_.mark_rebuilt(cylinder, head, record, before.rebuilt(id));
  }
}

// Takes the track the head goes to, with any offset already added. Commands are sent only for what
// changes.
bool BoardFloppy::move_to(int cylinder, int head) {
  if (cylinder_ != cylinder) {
    // The position is unknown while the seek is under way: should it fail, -1 makes the next move
    // seek again instead of trusting the old place.
    cylinder_ = -1;
    if (!board_->seek(cylinder)) return false;
    cylinder_ = cylinder;
  }
  if (head_ != head) {
    head_ = -1;
    if (!board_->head(head)) return false;
    head_ = head;
  }
  return true;
}

// Reads one track of the floppy until its needed sectors are there or further tries are pointless,
// and leaves the sectors in sectors_ and the turns in flux_. Any result but done ends the whole
// disk's read.
BoardFloppy::TrackRead BoardFloppy::read_track(int cylinder, int head) {
  const int track = cylinder + cylinder_offset_;  // where the head reads the cylinder
  // Turns add up over the retries of one track and must not mix with those of the track before.
  track_revolutions_.clear();
  // At 72 MHz and 3 revolutions the limit below is 72e6 * 0.25 * 5 = 90 million ticks, or 1.25
  // seconds, well within 32 bits.
  const double sample_hz = board_->info().sample_hz;
  // Enough for the turns asked for and the one before the first index, even on a slow drive.
  const auto tick_limit = static_cast<std::uint32_t>(sample_hz * 0.25 * (options_.revolutions + 2));
  std::vector<std::uint8_t> stream;
  // What earlier captures read of the track stays, whatever this read gives.
  images::SectorImage before;
  for (int record = 1; record <= sectors_per_track; ++record) {
    std::uint8_t status = 0;
    const std::uint8_t* bytes = nullptr;
    // In the first read of cylinder 0 earlier_ is still empty, as the captures are opened only
    // after it; read_disk merges that track itself.
    if (!earlier_.get(cylinder, head, record, status, bytes)) continue;
    before.put(cylinder, head, record, status, bytes);
    const images::SectorId id = own_sector(cylinder, head, record);
    before.mark_rebuilt(cylinder, head, record, earlier_.rebuilt(id));
  }
  int fruitless = 0;
  for (int attempt = 0;; ++attempt) {
    // Stop and deadline are looked at between attempts only, so a read under way runs to its end
    // or to its tick limit.
    if (link_->stop_requested()) return TrackRead::stopped;
    if (link_->milliseconds() > read_deadline_ms_) return TrackRead::over_budget;
    if (attempt > 0) {
      // Every attempt after the first counts, those made again after an overflow included, while
      // the track itself is counted at its first retry.
      ++retries_;
      if (attempt == 1) ++tracks_retried_;
      // Coming to the track again from a neighbour lets the head settle on it anew.
      const int neighbour = track > 0 ? track - 1 : track + 1;
      // Track 12 goes by way of 11, and track 0, which has none below, by way of 1. Without this
      // step move_to would send no seek, as the head is already there.
      if (!move_to(neighbour, head)) return TrackRead::fault;
    }
    if (!move_to(track, head)) return TrackRead::fault;
    if (!board_->read_flux(options_.revolutions, tick_limit, stream)) {
      // Only an error that the board itself answered can be a missing index or an overflow; other
      // kinds, such as a board that is gone, end the read at once. An overflow on the last attempt
      // ends it as well.
      const BoardFault& fault = board_->fault();
      if (fault.kind != BoardFault::Kind::board_error) return TrackRead::fault;
      if (fault.ack == gw::no_index) return TrackRead::no_index;
      // The USB link fell behind the drive: the read is simply made again.
      if (fault.ack == gw::flux_overflow && attempt < options_.retries) {
        // The error is cleared before the next command is sent, and the loop's next turn uses up
        // one of the retries.
        board_->clear_board_error();
        continue;
      }
      return TrackRead::fault;
    }
    StreamBounds bounds;
    bounds.revolutions = options_.revolutions;
    // Two of the slowest turns: at 72 MHz, 36 million ticks or half a second.
    bounds.longest_interval = static_cast<std::uint64_t>(sample_hz * 2 * longest_turn_s);
    bounds.ticks = tick_limit;
    BoardFlux flux = decode_flux_stream(stream.data(), stream.size(), bounds);
    // Checked before anything is stored, so that no turn of a garbled stream reaches the capture
    // or the decoder.
    if (!flux.garbled.empty()) {
      garbled_ = "the board's flux stream is garbled (" + flux.garbled + ")";
      return TrackRead::garbled;
    }
    if (flux.index_pulses == 0) return TrackRead::no_index;
    if (!flux.revolutions.empty() && cylinder >= cylinders_read_) cylinders_read_ = cylinder + 1;
    // Counts streams that came through whole and had an index pulse, not attempts: given_up names
    // this number as the times the track was read.
    ++reads_of_[cylinder][head];
    // The capture files each turn under the track where the head stood, not under the cylinder its
    // IDs name, so a floppy written off by a track keeps its real layout.
    for (std::size_t r = 0; r < flux.revolutions.size(); ++r) {
      // The capture stays a file this program reads again: past its size, a read is decoded but not kept.
      if (!flux_.add_revolution(track, head, flux.revolutions[r], flux.revolution_ticks[r], sample_hz,
                                images::largest_image)) {
        ++revolutions_not_kept_;
      }
      // Past this many turns the decoder gets nothing new, so further retries soon count as
      // fruitless; the turns still go into the capture.
      if (track_revolutions_.size() >= static_cast<std::size_t>(images::flux::most_revolutions_decoded)) continue;
      track_revolutions_.push_back(revolution_of(flux, r, sample_hz));
    }
    // Every read of the track so far, decoded together: each sector's good copies from all of them.
    const int good_before = good_sectors(cylinder, head);
    double cell_ns = 0;
    const images::flux::TrackResult result =
        images::flux::decode_flux_track(track_revolutions_, cylinder, head, sectors_, cell_ns, options_.rebuild);
    // look_a_track_further judges the track by the IDs found here.
    last_decoded_ = result;
    sectors_.keep_flux(images::flux::flux_of_track(track, head, track_revolutions_));
    keep_the_better(cylinder, head, before);
    const int good_now = good_sectors(cylinder, head);
    // Only the difference is added, since each attempt decodes the whole track again: 12 good
    // sectors before and 15 now add 3.
    good_ += good_now - good_before;
    // The first attempt never counts, and any gain starts the count anew. A track that gives 14,
    // 14 and 14 good sectors ends after its second retry.
    fruitless = attempt > 0 && good_now == good_before ? fruitless + 1 : 0;
    // What the track holds may end a document, or start one: the documents are asked again.
    ask_needs();
    show_progress(cylinder);
    // A track without a single sector ID is not formatted: reading it again finds none either. Retries go only
    // where a needed sector is still not read, and end when they bring nothing.
    if (needed_and_not_read(cylinder, head) == 0 || result.ids_found == 0 || attempt >= options_.retries ||
        fruitless >= fruitless_reads_to_give_up) {
      // Done means that no more attempts are made, not that each sector was read: one given up for
      // good ends here too.
      return TrackRead::done;
    }
  }
}

// Stops the motor and frees the drive, once however often it is called: normal end, exception and
// destructor all come here.
void BoardFloppy::finish_with_board() {
  if (!selected_) return;
  selected_ = false;
  // A board that is gone takes no commands, not even the reset.
  if (board_->fault().kind == BoardFault::Kind::gone) return;
  board_->clear_board_error();
  // The first step that fails skips the others and leads to the reset.
  const bool stopped = board_->usable() && board_->motor(options_.unit, false) && board_->deselect();
  // A board that does not take the commands is reset: that too stops the motor and deselects.
  if (!stopped) board_->reset_line();
}

// Counts every sector not read well on the tracks done, but names only the first 8. With one head,
// two sectors of cylinder 12 are told as "(cylinder/sector: 12/3 12/4)"; with two, the head stands
// between.
std::string BoardFloppy::unread_summary(int cylinders, int heads) const {
  int unread = 0;
  std::string which;
  for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
    for (int head = 0; head < heads; ++head) {
      if (!track_done_[cylinder][head]) continue;  // not read: nothing was read wrong there
      for (int record = 1; record <= sectors_per_track; ++record) {
        std::uint8_t status = 0;
        const std::uint8_t* bytes = nullptr;
        if (sectors_.get(cylinder, head, record, status, bytes) && bios_status::read_well(status)) continue;
        if (++unread > 8) continue;
        // Appended, not added together: GCC 12 warns falsely (-Wrestrict) on a chain of std::string operator+.
        which.append(" ").append(std::to_string(cylinder));
        if (heads > 1) which.append("/").append(std::to_string(head));
        which.append("/").append(std::to_string(record));
      }
    }
  }
  if (unread == 0) return "every sector read well";
  std::string said = count_of(unread, "sector", "sectors");
  said.append(" could not be read (cylinder/").append(heads > 1 ? "head/" : "").append("sector:").append(which);
  return said.append(unread > 8 ? " ..." : "").append(")");
}

// The empty string means go on: read_disk and look_a_track_further test the text, not the result,
// so every result but done must give some.
std::string BoardFloppy::why_the_read_ends(TrackRead read, int cylinder, long long budget_ms) const {
  const std::string at = "at cylinder " + std::to_string(cylinder) + ": ";
  switch (read) {
    case TrackRead::done: return "";
    case TrackRead::stopped: return "stopped at cylinder " + std::to_string(cylinder) + ", as asked";
    case TrackRead::no_index: return (cylinder > 0 ? at : std::string()) + ack_meaning(gw::no_index);
    case TrackRead::fault: return at + board_->fault().message;
    case TrackRead::garbled: return at + garbled_;
    case TrackRead::over_budget:
      return "stopped at cylinder " + std::to_string(cylinder) + ": the board is slower than any drive (the read had " +
             std::to_string(budget_ms / 1000) + " s)";
  }
  return "";
}

// Expects cylinder 0 to have been read on head 0; the empty string means that the read may go on.
std::string BoardFloppy::cylinder_0_problem() const {
  // The directory first: a wrong or blank floppy is told before the whole disk turns under the head.
  bool directory = true;
  for (int record = images::geometry::first_directory_sector;
       record < images::geometry::first_directory_sector + images::geometry::directory_sectors; ++record) {
    std::uint8_t status = 0;
    const std::uint8_t* bytes = nullptr;
    directory = directory && sectors_.get(0, 0, record, status, bytes) && bios_status::read_well(status);
  }
  // Asked before the directory, which is missing as well when no sector reads: the broader cause
  // is the one to tell.
  if (good_sectors(0, 0) == 0) {
    return "no sector read on cylinder 0: a blank or unformatted floppy, or not a floppy of this word processor";
  }
  if (!directory) {
    return "the directory (cylinder 0, sectors 5 to 7) cannot be read: not a document floppy, or a damaged one";
  }
  return "";
}

// Tries track 1 as the place of cylinder 0, when track 0 gave neither a good sector nor an ID. The
// offset, if it is kept, holds for every track read afterwards.
std::string BoardFloppy::look_a_track_further(long long budget_ms) {
  // A track 0 with IDs of its own, however damaged, is cylinder 0's.
  if (last_decoded_.ids_found > 0) return "";
  cylinder_offset_ = 1;
  const TrackRead read = read_track(0, 0);
  ++tracks_read_now_;
  const std::string ending = why_the_read_ends(read, 0, budget_ms);
  if (!ending.empty()) ended_by_ = read;
  // Cylinder 0's IDs, and few of any other cylinder: the floppy's cylinder 0 (a track 1 of its own is no such).
  const int others = last_decoded_.all_foreign_ids;
  const int own = last_decoded_.our_ids;
  // The cylinder's own IDs must make up at least three quarters: 12 own and 4 others pass (48
  // against 48), 11 and 5 do not (44 against 48), and the offset is taken back.
  if (!ending.empty() || own == 0 || own * 4 < (own + others) * 3) cylinder_offset_ = 0;
  return ending;
}

std::string BoardFloppy::written_off_text() const {
  const int by = std::abs(cylinder_offset_);
  const std::string track = (by == 1 ? std::string("the track") : "the track " + std::to_string(by)) +
                            (cylinder_offset_ > 0 ? " after" : " before");
  return "the floppy was written " + images::flux::cylinders_off_text(cylinder_offset_) +
         " off: each cylinder's IDs are on " + track + " its own, and it was read there";
}

// Merges the earlier captures into earlier_, the best copy of each sector. It can run only once,
// as it moves the captures' bytes away, and only after cylinder 0 was read, as it compares
// directories. False, with the reason in refused, ends the read of the disk.
bool BoardFloppy::take_earlier_captures(std::string& refused) {
  for (EarlierCapture& capture : earlier_captures_) {
    std::string reason, note;
    std::unique_ptr<images::FloppyUnit> unit =
        images::flux::open_scp(std::move(capture.scp), images::ImageReaders{nullptr, options_.rebuild}, reason, note);
    if (!unit) continue;
    // The directory that this read and the capture both read well tells whether they are one floppy.
    for (int record = images::geometry::first_directory_sector;
         record < images::geometry::first_directory_sector + images::geometry::directory_sectors; ++record) {
      std::uint8_t then[geometry_bytes], now[geometry_bytes];
      const images::SectorId id = own_sector(0, 0, record);
      if (!bios_status::read_well(unit->read_sector(id, then))) {
        refused = capture.name + " read no directory: it cannot tell that this is the same floppy";
        return false;
      }
      // All directory sectors must read well on both sides and agree byte for byte: one that
      // differs is enough to take it for another floppy.
      if (!bios_status::read_well(sectors_.read_sector(id, now)) || std::memcmp(then, now, sizeof now) != 0) {
        refused = capture.name +
                  " is the capture of another floppy (its directory differs): nothing is read or "
                  "written over it; name another capture";
        return false;
      }
    }
    for (int cylinder = 0; cylinder < options_.cylinders; ++cylinder) {
      for (int head = 0; head < images::geometry::heads; ++head) {
        for (int record = 1; record <= sectors_per_track; ++record) {
          const images::SectorId id = own_sector(cylinder, head, record);
          std::uint8_t bytes[geometry_bytes];
          const std::uint8_t status = unit->read_sector(id, bytes);
          // A sector that is not there is never stored, and a good one is not replaced by a
          // damaged or rebuilt one. In the other cases the later capture wins, so a damaged copy
          // gives way to any later one that has something.
          if (status == bios_status::missing_address_mark && !is_read_well(earlier_, cylinder, head, record)) continue;
          if (is_read_well(earlier_, cylinder, head, record) && !bios_status::read_well(status)) continue;
          if (is_read_well(earlier_, cylinder, head, record) && unit->rebuilt(id).copies > 0) continue;
          earlier_.put(cylinder, head, record, status, bytes);
          earlier_.mark_rebuilt(cylinder, head, record, unit->rebuilt(id));
        }
      }
    }
    have_earlier_ = true;
    captures_taken_.push_back(capture.name);
  }
  return true;
}

// True as well for a track not read now, when an earlier capture gave at least one of its sectors.
// The range is checked first because the arguments index reads_of_.
bool BoardFloppy::track_read(int cylinder, int head) const {
  if (cylinder < 0 || cylinder >= images::geometry::cylinders_of_any_drive || head < 0 ||
      head >= images::geometry::heads) {
    return false;
  }
  if (reads_of_[cylinder][head] > 0) return true;
  for (int record = 1; record <= sectors_per_track; ++record) {
    if (sectors_.has(cylinder, head, record)) return true;
  }
  return false;
}

// Chosen anew for each cylinder, as the needs change while reading. With document 1 on cylinders 5
// and 9 and document 2 on cylinder 3, the order is 0, 5, 9, 3, then the rest upwards; -1 when
// nothing is left.
int BoardFloppy::next_cylinder(int heads) {
  const auto done = [&](int cylinder) {
    for (int head = 0; head < heads; ++head) {
      if (!track_done_[cylinder][head]) return false;
    }
    return true;
  };
  // Cylinder 0 is read even when first_cylinder is above it, for the directory there.
  if (!done(0)) return 0;
  const auto in_range = [&](int cylinder) {
    return cylinder >= options_.first_cylinder && cylinder < options_.cylinders;
  };
  if (needs_.known) {
    for (int document = 1; document <= images::DocumentNeeds::documents; ++document) {
      for (int cylinder = 0; cylinder < std::min(options_.cylinders, images::geometry::walked_cylinders); ++cylinder) {
        if (!in_range(cylinder) || done(cylinder)) continue;
        for (int record = 1; record <= sectors_per_track; ++record) {
          if (needs_.at(cylinder, record) == document) return cylinder;
        }
      }
    }
  }
  // What no document claims comes last, so a read stopped early has lost the least.
  for (int cylinder = 0; cylinder < options_.cylinders; ++cylinder) {
    if (in_range(cylinder) && !done(cylinder)) return cylinder;
  }
  return -1;
}

// Runs the whole read, from selecting the drive to the report. A text in ending stops both loops,
// and everything after them still runs. read_begins is paired with read_ended here, or in
// read_sector when something throws.
void BoardFloppy::read_disk() {
  host_.read_begins();
  const int heads = options_.both_heads ? 2 : 1;
  std::string ending;
  selected_ = true;  // from here on the drive is deselected whatever happens
  // However slowly a board answers within each answer's bound, the whole read ends: the time every read of every
  // track, with its retries, takes on a drive (a second to seek and settle, and the turns), and a margin.
  const long long attempts = static_cast<long long>(options_.cylinders) * heads * (options_.retries + 1);
  // For 80 cylinders, 2 heads, 3 retries and 3 revolutions: 640 attempts of 2250 ms, and 30
  // seconds more, make 1470 seconds.
  const long long budget_ms = attempts * (1000 + (options_.revolutions + 2) * 250) + 30000;
  started_ms_ = link_->milliseconds();
  read_deadline_ms_ = started_ms_ + budget_ms;
  if (!board_->select(options_.unit) || !board_->motor(options_.unit, true)) {
    ending = board_->fault().message;
    whole_floppy_status_ = bios_status::not_ready;
  }
  bool refused = false;
  // Cylinders 10 to 79 on one head are 70 tracks, and cylinder 0 makes 71.
  tracks_to_read_ = (options_.cylinders - options_.first_cylinder + (options_.first_cylinder > 0 ? 1 : 0)) * heads;
  while (ending.empty()) {
    const int cylinder = next_cylinder(heads);
    if (cylinder < 0) break;
    for (int head = 0; ending.empty() && head < heads; ++head) {
      if (track_done_[cylinder][head]) continue;
      // A track that an earlier capture read is not read again where it read every sector the documents need
      // (every sector, when all are asked for).
      bool whole_before = have_earlier_ && cylinder > 0;
      for (int record = 1; whole_before && record <= sectors_per_track; ++record) {
        whole_before = earlier_.has(cylinder, head, record) &&
                       (is_read_well(earlier_, cylinder, head, record) || !needed(cylinder, head, record));
      }
      if (whole_before) {
        // The sectors move from earlier_ to sectors_, where read_sector and the image written at
        // the end look for them.
        keep_the_better(cylinder, head, earlier_);
        track_done_[cylinder][head] = true;
        --tracks_to_read_;
        log_ += "cylinder " + std::to_string(cylinder) + " head " + std::to_string(head) +
                ": not read again, as an earlier capture read it\n";
        continue;
      }
      const int retries_before = retries_;
      const TrackRead read = read_track(cylinder, head);
      ending = why_the_read_ends(read, cylinder, budget_ms);
      log_track(cylinder, head, retries_ - retries_before, ending);
      if (!ending.empty()) ended_by_ = read;
      // A track stays undone only when ending has a text, so next_cylinder cannot offer the same
      // cylinder for ever.
      track_done_[cylinder][head] = ending.empty();
      ++tracks_read_now_;
      if (ending.empty() && cylinder == 0 && head == 0) {
        // The order matters: first find where cylinder 0 lies, then make sure its directory reads,
        // then compare the captures with that directory, and only then merge them and ask for the
        // documents.
        if (good_sectors(0, 0) == 0) ending = look_a_track_further(budget_ms);
        if (ending.empty()) ending = cylinder_0_problem();
        if (ending.empty() && !take_earlier_captures(ending)) refused = true;
        if (ending.empty()) {
          keep_the_better(0, 0, earlier_);
          ask_needs();
        }
      }
    }
  }
  // The drive stops before the report and the files are made, so the floppy does not turn
  // meanwhile.
  finish_with_board();
  host_.clear_progress();
  if (board_->stray_bytes() > 0) {
    const std::size_t bytes = board_->stray_bytes();
    const int streams = board_->streams_with_stray_bytes();
    host_.say(name_ + ": the board sent " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") +
              " after the end of " + (streams == 1 ? "a flux stream" : std::to_string(streams) + " flux streams") +
              ", with it: left out of the capture");
  }
  if (refused) {
    // Another floppy under the name: nothing of this read is kept, and nothing of it is given.
    whole_floppy_status_ = bios_status::not_ready;
    host_.say(name_ + ": " + ending);
    cut_short_ = ending;
  } else {
    // A read cut short for another reason than a refused floppy still keeps what it got.
    if (!ending.empty()) cut_short_ = ending;
    report_and_keep(ending, heads);
  }
  host_.read_ended();
}

// Adds one line to the log that is kept with the capture, such as "cylinder 12 head 0: 15 of 16
// sectors read well, 2 retries".
void BoardFloppy::log_track(int cylinder, int head, int retries, const std::string& ending) {
  std::string line = "cylinder " + std::to_string(cylinder) + " head " + std::to_string(head) + ": " +
                     std::to_string(good_sectors(cylinder, head)) + " of " + std::to_string(sectors_per_track) +
                     " sectors read well, " + count_of(retries, "retry", "retries");
  if (!ending.empty()) line.append("; ").append(ending);
  log_ += line + "\n";
}

std::string BoardFloppy::given_up() const {
  std::string said;
  int count = 0;
  for (int cylinder = 0; cylinder < std::min(options_.cylinders, images::geometry::walked_cylinders); ++cylinder) {
    for (int record = 1; record <= sectors_per_track; ++record) {
      // Left out are sectors of tracks not finished, good or unneeded ones, and those of tracks
      // that only an earlier capture read: this read never tried them.
      if (!track_done_[cylinder][0] || is_read_well(sectors_, cylinder, 0, record) || !needed(cylinder, 0, record) ||
          reads_of_[cylinder][0] == 0) {
        continue;
      }
      if (++count > 8) continue;
      const int document = needs_.known ? needs_.at(cylinder, record) : 0;
      said.append(said.empty() ? "" : "; ").append("cylinder ").append(std::to_string(cylinder));
      said.append(" sector ").append(std::to_string(record));
      if (document != 0) said.append(" (in ").append(needs_.names[document]).append(")");
      // In the words of the summary's retries: a track's reads are its first and its retries.
      const int reads = reads_of_[cylinder][0];
      // Three reads are told as "read 3 times (2 retries), never well".
      said.append(": read ").append(count_of(reads, "time", "times")).append(" (");
      said.append(count_of(reads - 1, "retry", "retries")).append("), never well");
    }
  }
  if (count > 8) said.append("; and ").append(std::to_string(count - 8)).append(" more");
  return said;
}

// Says how the read went and hands the files to the host. With no flux at all it only sets the
// status given for every sector, and nothing is kept.
void BoardFloppy::report_and_keep(const std::string& ending, int heads) {
  if (flux_.empty()) {
    // Nothing read: a drive without a floppy is not ready; a board that broke the read off ended it abnormally.
    const bool board_failed =
        ended_by_ == TrackRead::fault || ended_by_ == TrackRead::garbled || ended_by_ == TrackRead::over_budget;
    whole_floppy_status_ = board_failed ? bios_status::abnormal_end : bios_status::not_ready;
    host_.say(name_ + ": " + (ending.empty() ? "nothing read" : ending));
    return;
  }
  // Read in the documents' order, a read cut short may leave cylinders unread before the last one read.
  int cylinders_done = 0;
  int cylinders_seen = 0;
  for (int cylinder = 0; cylinder < options_.cylinders; ++cylinder) {
    if (!track_done_[cylinder][0]) continue;
    ++cylinders_done;
    // The two part when the documents' order is cut short: with cylinders 0, 5 and 9 done, 3 are
    // done and 10 are seen, and the image reaches up to cylinder 9.
    cylinders_seen = cylinder + 1;
  }
  const int cylinders_asked = options_.cylinders - options_.first_cylinder + (options_.first_cylinder > 0 ? 1 : 0);
  std::string report = name_ + ": ";
  if (!ending.empty()) report += ending + "; ";
  report += "read " + (cylinders_done < cylinders_asked ? std::to_string(cylinders_done) + " of " : std::string()) +
            count_of(cylinders_asked, "cylinder", "cylinders") + ", " + unread_summary(cylinders_seen, heads);
  if (have_earlier_) report += " (with what earlier captures read)";
  if (cylinder_offset_ != 0) host_.say(name_ + ": " + written_off_text());
  if (retries_ > 0) {
    report +=
        ", after " + count_of(retries_, "retry", "retries") + " of " + count_of(tracks_retried_, "track", "tracks");
  }
  if (revolutions_not_kept_ > 0) {
    report += "; the flux file is full at 64 MB: " + count_of(revolutions_not_kept_, "turn", "turns") +
              " read after it were decoded, not kept";
  }
  host_.say(report);
  std::vector<std::string> summary = {report};
  const std::string gave_up = given_up();
  if (!gave_up.empty()) {
    host_.say(name_ + ": given up: " + gave_up);
    summary.push_back(name_ + ": given up: " + gave_up);
  }
  // The log must be complete before keep takes it below; the line that keep returns therefore goes
  // to the summary only.
  for (const std::string& line : summary) log_ += line + "\n";
  const std::vector<std::uint8_t> imd =
      images::imd_file(sectors_, cylinders_seen, heads, host_.timestamp(), "read from a flux board by rupotxt");
  summary.push_back(host_.keep(flux_.take_file(heads == 1), imd, log_));
  host_.say(summary.back());
  host_.summed_up(summary);
}

// Tries the board step by step: select, motor, track 0, index, then one decoded track. The first
// step that fails ends the report with what was found so far, and each way out after selecting
// goes through stop.
std::string board_report(Greaseweazle& board, const BoardOptions& options, const std::string& name) {
  const BoardInfo& info = board.info();
  // A model not known by name is told by its number alone.
  const char* model = info.model == 1 ? "F1" : info.model == 4 ? "V4" : info.model == 7 ? "F7" : nullptr;
  char line[160];
  std::snprintf(line, sizeof line, "board: %s, a Greaseweazle %s(model %d), firmware %d.%d, sample clock %.3f MHz\n",
                name.c_str(), model != nullptr ? (std::string(model) + " ").c_str() : "", info.model, info.major,
                info.minor, info.sample_hz / 1e6);
  std::string said = line;
  const std::string drive = "drive " + std::to_string(options.unit) + " (" +
                            (options.bus == gw::shugart ? "Shugart bus" : "IBM PC bus") + "): ";
  const auto stop = [&] {
    board.clear_board_error();
    if (board.usable()) {
      board.motor(options.unit, false);
      board.deselect();
    }
  };
  if (!board.select(options.unit) || !board.motor(options.unit, true)) {
    said += drive + board.fault().message + "\n";
    stop();
    return said;
  }
  if (!board.seek(0) || !board.head(0)) {
    said += drive + "track 0 not found: " + board.fault().message + "\n";
    stop();
    return said;
  }
  said += drive + "track 0 found\n";
  std::vector<std::uint8_t> stream;
  // At 72 MHz this is 72 million ticks, one second: room for the two turns and the part turn
  // before the first index.
  const auto tick_limit = static_cast<std::uint32_t>(info.sample_hz * longest_turn_s * 4);
  if (!board.read_flux(2, tick_limit, stream)) {
    said += "index: " + board.fault().message + "\n";
    stop();
    return said;
  }
  StreamBounds bounds;
  bounds.revolutions = 2;
  bounds.ticks = tick_limit;
  const BoardFlux flux = decode_flux_stream(stream.data(), stream.size(), bounds);
  if (flux.revolutions.empty()) {
    said += "index: none seen (no floppy, or the drive does not turn)\n";
    stop();
    return said;
  }
  std::vector<images::flux::Revolution> turns;
  for (std::size_t r = 0; r < flux.revolutions.size(); ++r) turns.push_back(revolution_of(flux, r, info.sample_hz));
  // A turn of 200 ms is 60e9 / 200e6 = 300 rpm. There is a first turn, as an empty list has
  // returned above.
  std::snprintf(line, sizeof line, "index: a turn in %.1f ms (%.0f rpm)\n", turns[0].duration_ns / 1e6,
                60e9 / turns[0].duration_ns);
  said += line;
  images::SectorImage sectors;
  double cell_ns = 0;
  const images::flux::TrackResult result =
      images::flux::decode_flux_track(turns, 0, 0, sectors, cell_ns, options.rebuild);
  // A data bit takes two cells: 2000 ns cells give 1e6 / 4000 = 250 kbps. No cell length found
  // gives 0 instead of a division by zero.
  std::snprintf(line, sizeof line, "cylinder 0: %d of the 16 sectors read well, at %.0f kbps\n", result.good_sectors,
                cell_ns > 0 ? 1e6 / (2 * cell_ns) : 0.0);
  said += result.ids_found == 0 ? "cylinder 0: no sector ID (a blank or unformatted floppy, or another encoding)\n"
                                : std::string(line);
  stop();
  return said;
}

}  // namespace boards
