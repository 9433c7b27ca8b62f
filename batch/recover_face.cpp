#include "batch/faces.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "batch/batch_parts.h"
#include "batch/export_places.h"
#include "platform/bios_status.h"
#include "platform/exit_status.h"

namespace batch {
namespace {

// How much of a sector reads as the text of these documents: pairs that are characters of JIS X 0208, half-width
// characters or line ends; gaps of zero bytes count for nothing either way.
bool reads_as_text(const std::uint8_t* sector) {
  int text = 0;
  int other = 0;
  for (int at = 0; at < 256; at += 2) {
    const std::uint8_t b0 = sector[at];
    const std::uint8_t b1 = sector[at + 1];
    if (b0 == 0 && b1 == 0) continue;
    const std::uint8_t cell = b0 & 0x7F;
    const bool line_end = b0 == 0x78 && b1 == 0x25;
    const bool kanji = b1 >= 0x21 && b1 <= 0x7E && cell >= 0x21 && cell <= 0x7E;
    const bool half_width = b1 >= 0xA0 && b1 <= 0xFE && b0 >= 0x20 && b0 != 0x7F;
    if (line_end || kanji || half_width) {
      ++text;
    } else {
      ++other;
    }
  }
  // A few characters at least (a document's last sector may hold only a line), and hardly anything else:
  // random bytes make such pairs about as often as other pairs.
  return text >= 8 && other * 10 <= text;
}

}  // namespace

int recover_documents(const FaceContext& face, const std::string& disk, const ExportOptions& options) {
  BatchRun& run = face.run;
  DiskSession& session = run.session();
  driver::Program& program = session.program();
  const StreamText& err = face.err;
  program.code_table_loader.load_code_table();
  std::unique_ptr<images::FloppyUnit> floppy;
  session.follow_nothing = true;  // deleted text lies where no walk goes: every sector is read as hard
  const bool inserted = run.insert(disk, floppy, err);
  session.follow_nothing = false;
  if (!inserted) return session.not_inserted();
  const bool directory_read = program.directory.load_directory() == 0;
  if (!directory_read) session.say_directory_not_read(disk, err);
  Outcome outcome;
  ExportPlaces places(run);
  const DiskFolder place = places.output_folder(options, err, outcome);
  if (!place.folder) return exit_status::output_not_created;
  int owner[layout::last_cylinder + 1][layout::sectors_per_track] = {};
  if (directory_read) session.mark_walked_sectors(owner);
  int found = 0;
  bool in_run = false;
  // The sectors in walk order, the directory's own cylinder past its directory.
  for (int cylinder = 0; cylinder <= layout::last_cylinder; ++cylinder) {
    for (int sector = 1; sector <= layout::sectors_per_track; ++sector) {
      const bool directory = cylinder == 0 && sector < layout::first_directory_sector + layout::directory_sectors;
      const bool text =
          !directory && owner[cylinder][sector - 1] == 0 &&
          program.disk.read_sector(program.disk.device_code, cylinder, 0, sector, 1, program.disk.sector_buffer) == 0 &&
          reads_as_text(program.disk.sector_buffer);
      if (!text) {
        in_run = false;
        continue;
      }
      if (in_run || owner[cylinder][sector - 1] != 0) continue;  // the walk from the run's first sector took it
      in_run = true;
      ExportFile file(options.encoding, options.newline);
      program.walk.convert_from(file, {cylinder, sector}, options.damage);
      file.close();
      const layout::WalkReport& walk = program.walk.last_report();
      for (int i = 0; i < walk.visited_count; ++i) {
        const layout::WalkPosition& at = walk.visited[i];
        if (at.cylinder <= layout::last_cylinder) owner[at.cylinder][at.sector - 1] = -1;
      }
      char name[32];
      std::snprintf(name, sizeof name, "lost-C%02d-S%02d.TXT", cylinder, sector);
      char shown[96];
      std::snprintf(shown, sizeof shown, ": text no document reaches at cylinder %d sector %d", cylinder, sector);
      ++found;
      const Placement placed = places.place_file(place, name, file.content(), err.path(disk) + shown);
      if (placed.name.empty()) continue;
      run.report(err.path(disk) + shown + " (" + counted(walk.sectors_read, "sector") + ") -> " +
                 err.path(joined(place.path, placed.name)) + ": " + counted(file.lines(), "line") + ", " +
                 counted(static_cast<long>(file.content().size()), "byte") + (placed.unchanged ? ", unchanged" : ""));
    }
  }
  if (found == 0) run.report(err.path(disk) + ": no text that no document reaches");
  // Text that goes on past a damaged sector is no lost text: the export takes it, after a marker line.
  for (int document = 1; directory_read && document <= driver::menu_entries; ++document) {
    if (program.directory.name(document)[0] == 0) continue;
    DiscardingWriter discard;
    program.walk.convert_document(discard, document, layout::DamagePolicy::mark);
    const layout::WalkReport& walk = program.walk.last_report();
    if (walk.sectors_marked == 0 || !walk.read_failed) continue;
    char where[96];
    std::snprintf(where, sizeof where, "the damaged sector at cylinder %d, sector %d (%s, %02Xh)", walk.failed_cylinder,
                  walk.failed_sector, bios_status::meaning(static_cast<std::uint8_t>(walk.failed_status)),
                  walk.failed_status);
    run.report(err.path(disk) + ": " + std::to_string(document) + " " + err.name(program.directory.name(document)) +
               ": its text goes on past " + where + "; --export takes it, with a marker line there");
  }
  if (outcome.output_failed) return exit_status::output_not_created;
  return directory_read ? exit_status::success : exit_status::data_error;
}

}  // namespace batch
