/*
 * Reports on disks as pages with an index. Each disk is inserted, its directory read and its facts
 * gathered; without merge its page is written at once. With merge the opened floppies are kept
 * until the last disk, then joined into one, whose facts are added to those of the reads before
 * all are written. Failures on the way set flags in outcome, which become one exit status at the
 * end.
 */
#include <string>
#include <vector>

#include "batch/faces.h"
#include "batch/rescue_report.h"
#include "images/merged_floppy.h"
#include "platform/exit_status.h"

namespace batch {

int report_disks(const FaceContext& face, const std::vector<std::string>& disks, bool merge,
                 const ExportOptions& options) {
  BatchRun& run = face.run;
  DiskSession& session = run.session();
  const StreamText& err = face.err;
  RescueReport pages(run, options, err);
  // The lines shown are those the export writes: with the code table when there is one to read.
  if (!options.table_sha256.empty()) {
    session.program().code_table_loader.load_code_table();
  } else {
    session.program().code_table_loader.do_without_table();
    pages.converted_without_table();
  }
  Outcome outcome;
  // Before the disks are gathered, so that a page name freed here can be taken again by this run.
  pages.forget_pages(outcome);
  std::vector<std::unique_ptr<images::FloppyUnit>> reads;
  std::vector<std::string> names;
  for (const std::string& disk : disks) {
    const bool gathered = run.survived(disk, err, [&] {
      std::unique_ptr<images::FloppyUnit> floppy;
      if (!run.insert(disk, floppy, err)) {
        // A disk that does not open is still gathered, with no floppy.
        pages.gather(disk, nullptr, false);
        (session.not_inserted() == exit_status::data_error ? outcome.data_failed : outcome.disk_failed) = true;
        // Leaves only the lambda: the loop goes on with the next disk.
        return;
      }
      const bool directory_read = session.read_directory(disk, err);
      pages.gather(disk, floppy.get(), directory_read);
      outcome.read_cut_short = outcome.read_cut_short || !floppy->read_cut_short().empty();
      // Several reads of one floppy are judged by what they give together.
      if (!merge && pages.gathered().back().row.state != report::DiskState::whole) outcome.data_failed = true;
      if (merge) {
        // Moved last, since the steps above still use the floppy. Its name goes in at the same
        // index of names.
        reads.push_back(std::move(floppy));
        names.push_back(disk);
      }
    });
    if (!gathered) outcome.disk_failed = true;
    // Each page with its index row as its disk ends: a run cut short leaves an index of the pages it wrote.
    if (!merge) pages.write_gathered_pages();
  }
  if (merge) {
    // The reads as one floppy: its grid beside each read's, and the reads that read each sector well.
    const std::string merged_name = std::string("--merge of ") + std::to_string(disks.size()) + " reads";
    std::vector<report::SectorGrid> read_grids;
    for (const report::DiskFacts& facts : pages.gathered()) {
      // Only a read's first grid is taken; facts without a grid are passed over.
      if (!facts.grids.empty()) read_grids.push_back(facts.grids.front());
    }
    std::string reason = "a read did not open", note;
    std::unique_ptr<images::FloppyUnit> merged;
    // All reads or none: with three disks given and two opened there is no merge, and reason keeps
    // its first words.
    if (reads.size() == disks.size())
      merged = images::merge_sourced_reads(std::move(reads), names, reason, note, options.rebuild);
    reads.clear();
    if (!note.empty()) run.report("rupotxt: " + err.path(merged_name) + ": " + err.path(note));
    report::DiskFacts facts;
    if (merged) {
      session.put_in_unit(merged.get());
      const bool directory_read = session.read_directory(merged_name, err);
      facts = pages.disk_facts(merged_name, *merged, directory_read);
      for (int cylinder = 0; cylinder < report::cylinders; ++cylinder) {
        for (int sector = 0; sector < report::sectors; ++sector) {
          // The merged floppy's grid is the first one. If reads A and C have the sector good, "A,
          // C" is added to it.
          std::string& reads_well = facts.grids.front().at[cylinder][sector].reads;
          for (const report::SectorGrid& read : read_grids) {
            // Status 0 alone does not prove a good read: the sector must not be in the state
            // not_read either.
            if (read.at[cylinder][sector].status == 0 &&
                read.at[cylinder][sector].state != report::SectorState::not_read)
              reads_well += (reads_well.empty() ? "" : ", ") + read.title;
          }
        }
      }
      // Only after the loops: push_back may move the grids, and reads_well refers into the first.
      for (report::SectorGrid& read : read_grids) facts.grids.push_back(std::move(read));
      // The session got a bare pointer; merged still owns the floppy and destroys it at the end of
      // the outer block.
      session.forget();
    } else {
      session.not_read = reason;
      facts = pages.facts_of_disk_not_opened(merged_name);
      outcome.disk_failed = true;
    }
    if (facts.row.state != report::DiskState::whole) outcome.data_failed = true;
    facts.row.page = "merged";
    // write_page replaces a page only when the identities match, so the prefix keeps this page
    // apart from one with the bare identity.
    facts.row.identity = "merged:" + facts.row.identity;
    pages.gathered().push_back(std::move(facts));
  }
  // Written before the flags are looked at, so a failed disk does not cost the others their
  // report.
  const bool written = pages.write_report();
  // The first that applies decides: a disk not opened goes before output not written, then a read
  // cut short, then damaged data.
  if (outcome.disk_failed) return exit_status::disk_not_opened;
  if (!written) return exit_status::output_not_created;
  if (outcome.read_cut_short) return exit_status::read_cut_short;
  return outcome.data_failed ? exit_status::data_error : exit_status::success;
}

}  // namespace batch
