#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "boards/greaseweazle.h"
#include "boards/read_picture.h"
#include "images/floppy_geometry.h"
#include "images/floppy_unit.h"
#include "images/flux/mfm_decoder.h"
#include "images/flux/scp_writer.h"
#include "images/sector_image.h"
#include "platform/serial_link.h"

namespace boards {

struct BoardOptions {
  // The most the command line may ask (--revs, --retries): turns of the floppy in a read of a track, and reads of
  // a track again.
  static constexpr int most_revolutions = 32;
  static constexpr int most_retries = 99;
  gw::BusType bus = gw::ibm_pc;
  int unit = 0;             // drive 0 of a Shugart bus, A of an IBM PC one
  bool both_heads = false;  // these floppies are single-sided: head 0 only unless asked
  int revolutions = 3;      // a read of a track: that many full turns
  int retries = 5;          // at most, reads more of a track that has sectors needed and not read well
  bool retry_all = false;   // every sector is needed, not only those the documents' walks cross
  int first_cylinder = 0;   // the cylinders read besides cylinder 0 (the directory), which is always read
  int cylinders = images::geometry::walked_cylinders;  // up to cylinders - 1
  bool rebuild = true;  // a sector no read gave with a good CRC may be rebuilt from its damaged copies
};

// A capture of the floppy kept by an earlier read (the files of a read stopped, or one read again): what it read
// well is not read again, and what it read is never lost.
struct EarlierCapture {
  std::string name;
  std::vector<std::uint8_t> scp;
};

// What the read tells the user and keeps, done by the host.
class BoardHost {
 public:
  virtual ~BoardHost() = default;
  // The read begins: a stop asked for from now on (Ctrl-C) is held until read_ended.
  virtual void read_begins() = 0;
  // Shows how far the read is, redrawn in place after every read of a track.
  virtual void progress(const ReadPicture& picture) = 0;
  // Takes what progress showed off the screen.
  virtual void clear_progress() = 0;
  // A line of the report.
  virtual void say(const std::string& line) = 0;
  // Keeps what was read: the flux as an SCP file, the sectors as an
  // ImageDisk file and the read's log beside them (a line a track, then the
  // summary); returns the line that tells where, or why not.
  virtual std::string keep(const std::vector<std::uint8_t>& scp, const std::vector<std::uint8_t>& imd,
                           const std::string& log) = 0;
  // The lines that sum the read up, said already, and the keep's line: for a screen that wipes them.
  virtual void summed_up(const std::vector<std::string>& lines) { (void)lines; }
  // The read is over: a stop held meanwhile ends the program now.
  virtual void read_ended() = 0;
  // The date and time for the ImageDisk header, "DD/MM/YYYY HH:MM:SS".
  virtual std::string timestamp() = 0;
};

// A floppy in a drive on a flux board. Nothing is read until the first
// sector is asked for (the user inserts the floppy meanwhile); then the
// directory's cylinder, and when it holds sectors, the whole disk, after
// which every sector comes from what was read.
class BoardFloppy final : public images::FloppyUnit {
 public:
  BoardFloppy(std::unique_ptr<platform::SerialLink> link, std::unique_ptr<Greaseweazle> board,
              const BoardOptions& options, BoardHost& host, std::string name, std::vector<EarlierCapture> earlier = {});
  ~BoardFloppy() override;

  std::uint8_t read_sector(const images::SectorId& id, std::uint8_t* buffer) override;
  images::Rebuilt rebuilt(const images::SectorId& id) const override { return sectors_.rebuilt(id); }
  void follow_documents(images::NeedsOfDocuments needs) override { needs_of_ = std::move(needs); }
  bool read_in_a_drive() const override { return true; }
  std::string read_cut_short() const override { return cut_short_; }
  // The flux of the tracks this read read; the tracks kept from earlier captures have theirs in those.
  const std::vector<images::TrackFlux>* flux() const override { return sectors_.flux(); }
  // Read now, or kept from an earlier capture.
  bool track_read(int cylinder, int head) const override;
  // The earlier captures this read went on from, in the order taken.
  const std::vector<std::string>& captures_gone_on_from() const { return captures_taken_; }

 private:
  enum class TrackRead { done, no_index, fault, garbled, over_budget, stopped };
  void read_disk();
  // The earlier captures' sectors, the best of them; false, with the reason, when they are another floppy's.
  bool take_earlier_captures(std::string& refused);
  // The next cylinder to read: 0, then those the documents' walks need in their order, then the rest; -1 when
  // every one is read.
  int next_cylinder(int heads);
  bool needed(int cylinder, int head, int record) const;
  int needed_and_not_read(int cylinder, int head) const;
  void ask_needs();
  // Puts back the sectors a read of the track did not read as well as an earlier one.
  void keep_the_better(int cylinder, int head, const images::SectorImage& before);
  std::string given_up() const;
  // Why the read of the disk ends after that read of a track; "" when it goes on.
  std::string why_the_read_ends(TrackRead read, int cylinder, long long budget_ms) const;
  // What cylinder 0 says of the floppy before the rest turns under the head: "" when it holds a directory.
  std::string cylinder_0_problem() const;
  // Where track 0 holds none of cylinder 0's IDs, the track after it is read for them: a floppy written by a drive
  // whose head stood a cylinder further in holds each cylinder there, and is read so from then on. Why the read
  // ends, or "".
  std::string look_a_track_further(long long budget_ms);
  std::string written_off_text() const;
  // The report's last lines, and the capture files.
  void report_and_keep(const std::string& ending, int heads);
  // A track's line of the log: what it read well, its retries, and why the read ended there, if it did.
  void log_track(int cylinder, int head, int retries, const std::string& ending);
  TrackRead read_track(int cylinder, int head);
  bool move_to(int cylinder, int head);
  int good_sectors(int cylinder, int head) const;
  void show_progress(int cylinder);
  char sign_of(int cylinder, int record) const;
  void finish_with_board();
  std::string unread_summary(int cylinders, int heads) const;

  std::unique_ptr<platform::SerialLink> link_;
  std::unique_ptr<Greaseweazle> board_;
  BoardOptions options_;
  BoardHost& host_;
  std::string name_;
  std::vector<EarlierCapture> earlier_captures_;
  std::vector<std::string> captures_taken_;
  images::NeedsOfDocuments needs_of_;
  images::DocumentNeeds needs_;

  bool read_ = false;
  std::string cut_short_;
  std::string log_;                       // the read's log: a line a track, then the summary
  std::uint8_t whole_floppy_status_ = 0;  // when no sector was read: why
  images::SectorImage sectors_;
  images::flux::ScpWriter flux_;
  std::vector<images::flux::Revolution> track_revolutions_;  // of the track being read, every read of it
  images::flux::TrackResult last_decoded_;                   // of the last read of a track
  int cylinder_offset_ = 0;  // the track each cylinder is read from, less the cylinder: 0 but on a floppy written off
  int cylinder_ = -1;        // where the head is
  int head_ = -1;
  bool selected_ = false;
  int retries_ = 0;
  int tracks_retried_ = 0;
  int good_ = 0;
  int cylinders_read_ = 0;
  images::SectorImage earlier_;  // the best of the earlier captures
  bool have_earlier_ = false;
  bool track_done_[images::geometry::cylinders_of_any_drive][images::geometry::heads] = {};
  int reads_of_[images::geometry::cylinders_of_any_drive][images::geometry::heads] = {};
  int tracks_read_now_ = 0;  // in this read, for the pace
  int tracks_to_read_ = 0;
  std::int64_t started_ms_ = 0;
  int revolutions_not_kept_ = 0;
  std::int64_t read_deadline_ms_ = 0;     // on the line's clock: the whole read's budget
  std::string garbled_;                   // what was wrong with the last stream refused
  TrackRead ended_by_ = TrackRead::done;  // what ended the read, when a track's read did
};

// What the board and its drive say of themselves, a line each, for a problem report: the board's model, firmware
// and clock; whether the drive finds track 0; the index and the speed of a turn; what cylinder 0 holds. The drive
// is stopped and deselected after.
std::string board_report(Greaseweazle& board, const BoardOptions& options, const std::string& name);

}  // namespace boards
