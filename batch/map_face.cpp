/*
 * Maps one floppy sector by sector, as JSON or as a text grid with a row for each cylinder. The
 * documents' walks first fill owner and crossing, then a read of each sector fills status_of; both
 * forms of output are made from these tables and from what the session says of rebuilt sectors. A
 * directory that does not read leaves the two document tables zero, and the map is still given.
 * The exit status is decided after the output is out, in the same way for both forms.
 */
#include "batch/faces.h"

#include <cstdio>
#include <vector>

#include "batch/batch_parts.h"
#include "batch/json_writer.h"
#include "platform/bios_status.h"
#include "platform/exit_status.h"
#include "report/report_facts.h"

namespace batch {

int map_damage(const FaceContext& face, const std::string& disk, bool json) {
  BatchRun& run = face.run;
  DiskSession& session = run.session();
  driver::Program& program = session.program();
  const StreamText& err = face.err;
  std::unique_ptr<images::FloppyUnit> floppy;
  if (!run.insert(disk, floppy, err)) return session.not_inserted();
  const bool directory_read = program.directory.load_directory() == 0;
  if (!directory_read) session.say_directory_not_read(disk, err);
  // The map shows positions and document numbers, no converted text, so it does without the code
  // table.
  program.code_table_loader.do_without_table();
  constexpr int cylinders = layout::last_cylinder + 1;
  constexpr int sectors = layout::sectors_per_track;
  // 0 stands for no document, so the table starts zeroed. Sectors count from 1 and the arrays from
  // 0: sector 16 is at index 15.
  int owner[cylinders][sectors] = {};
  // Each document's walk, past damage, marks the sectors it crosses (where two cross, the first keeps it; the
  // damage column names them all).
  SectorDocuments crossing = {};
  if (directory_read) session.mark_walked_sectors(owner, &crossing);
  int status_of[cylinders][sectors];
  bool damaged = false;
  for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
    for (int sector = 1; sector <= sectors; ++sector) {
      // Each read uses the same buffer, so only the status outlives the loop step; 0 is a good
      // read.
      status_of[cylinder][sector - 1] =
          program.disk.read_sector(program.disk.device_code, cylinder, 0, sector, 1, program.disk.sector_buffer);
      damaged = damaged || status_of[cylinder][sector - 1] != 0;
    }
  }
  // Document n is at index n - 1: 1 gives '1', 10 gives 'A', 21 gives 'L'.
  const char document_codes[] = "123456789ABCDEFGHIJKL";
  std::string text;
  if (json) {
    std::vector<std::string> entries;
    for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
      for (int sector = 1; sector <= sectors; ++sector) {
        JsonObject entry;
        const int status = status_of[cylinder][sector - 1];
        const int document = owner[cylinder][sector - 1];
        // The classification of the map and the report: its bytes are kept when it is damaged, not lost.
        const report::SectorState state =
            report::state_of_read(status, session.rebuilt(cylinder, sector).copies > 0, document != 0);
        entry.add("cylinder", cylinder).add("sector", sector).add("status", status);
        // What the status means, and whether the sector's bytes are kept (--salvage converts those).
        if (status != 0) {
          entry.add("meaning", bios_status::meaning(static_cast<std::uint8_t>(status)))
              .add("bytes_kept", state == report::SectorState::damaged);
        }
        // A null, not the table's 0, which a reader of the JSON could take for a document's
        // number.
        if (document == 0) {
          entry.add_null("document");
        } else {
          entry.add("document", document);
        }
        // Said only of a sector rebuilt from its damaged copies: its absence is the usual case. "reconstructed" is
        // the name that earlier releases gave it.
        if (const images::Rebuilt from = session.rebuilt(cylinder, sector); from.copies > 0) {
          entry.add("rebuilt", true)
              .add("reconstructed", true)
              .add("copies", from.copies)
              .add("bits_in_doubt", from.bits_in_doubt);
        }
        entries.push_back(entry.text());
      }
    }
    text = JsonObject()
               .add("version", 1)
               .add("disk", encoding::valid_utf8(disk))
               .add_json("sectors", json_lines(entries))
               .text() +
           "\n";
  } else {
    text = "cylinder  sectors 1-16      damage in documents\n";
    // Indexed by the document's number from 1; element 0 stays unused.
    int hits[driver::menu_entries + 1] = {};
    bool any_rebuilt = false;
    for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
      char row[sectors + 1];
      std::string hit;
      std::uint32_t row_hit = 0;  // the documents whose walks cross the row's damage
      for (int sector = 1; sector <= sectors; ++sector) {
        const int status = status_of[cylinder][sector - 1];
        const int document = owner[cylinder][sector - 1];
        const report::SectorState state =
            report::state_of_read(status, session.rebuilt(cylinder, sector).copies > 0, document != 0);
        // Apart from in_document, a state's value is itself the character printed, one of those in
        // the legend below. in_document must come only with a document above 0, or the index would
        // be -1.
        row[sector - 1] =
            state == report::SectorState::in_document ? document_codes[document - 1] : static_cast<char>(state);
        any_rebuilt = any_rebuilt || state == report::SectorState::rebuilt;
        if (status == 0) continue;
        // Bit n - 1 stands for document n: a sector that documents 3 and 10 cross holds 0x204.
        // Each crosser gets its own hit, so one damaged sector can count for several documents.
        row_hit |= crossing[cylinder][sector - 1];
        for (int crosser = 1; crosser <= driver::menu_entries; ++crosser)
          hits[crosser] += static_cast<int>(crossing[cylinder][sector - 1] >> (crosser - 1) & 1);
      }
      // From the lowest bit up, so the numbers come in rising order: 0x204 gives "3 10".
      for (int document = 1; document <= driver::menu_entries; ++document) {
        if ((row_hit >> (document - 1) & 1) == 0) continue;
        hit.append(hit.empty() ? "" : " ").append(std::to_string(document));
      }
      row[sectors] = 0;
      // All 21 documents in one row take 53 characters (33 digits, 20 blanks); with the cylinder,
      // the 16 sectors, the gaps and the line end that is 82, so the row fits with its end zero.
      // More documents would need a longer buffer, or snprintf cuts the line and its line end.
      char line[96];
      std::snprintf(line, sizeof line, "%8d  %s  %s\n", cylinder, row, hit.c_str());
      text += line;
    }
    text +=
        "\n1-9, A-L: read, in document 1 to 21   .: read, in no document\n"
        "?: damaged, its bytes kept (--salvage converts them)   #: damaged or missing, nothing kept\n";
    if (any_rebuilt) text += "*: no read of it was good: rebuilt from its damaged copies, consistent with its CRC\n";
    std::string summary;
    for (int document = 1; document <= driver::menu_entries; ++document) {
      if (hits[document] > 0) {
        summary.append(" ").append(std::to_string(document)).append(" (").append(counted(hits[document], "sector"));
        summary.append(")");
      }
    }
    // Damage that no walk crosses leaves the summary empty, yet the exit status below is still
    // made from a data error.
    text += summary.empty() ? "no document is hit by damage\n" : "documents hit by damage:" + summary + "\n";
  }
  run.host().out.emit(text.data(), text.size());
  // For a floppy read in a drive, an unread directory counts as a disk not opened; for other
  // floppies it is a data error, like a damaged sector.
  if (!directory_read && floppy->read_in_a_drive()) return exit_status::disk_not_opened;
  return DiskSession::with_read_cut_short(damaged || !directory_read ? exit_status::data_error : exit_status::success,
                                          *floppy);
}

}  // namespace batch
