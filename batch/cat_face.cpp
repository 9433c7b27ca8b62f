/*
 * Puts one converted document of one disk on standard output, and what is said of it on standard
 * error. The disk is inserted, its directory read and the slot settled by number or name; the walk
 * then fills an ExportFile in memory, which is emitted whole. A failure before the walk returns
 * its status with no text emitted.
 */
#include "batch/faces.h"

#include "batch/batch_parts.h"
#include "platform/exit_status.h"

namespace batch {

// document is a slot number, or 0 to look up the first of options.names.
int cat_document(const FaceContext& face, const std::string& disk, int document, const ExportOptions& options) {
  BatchRun& run = face.run;
  DiskSession& session = run.session();
  driver::Program& program = session.program();
  const StreamText& err = face.err;
  program.code_table_loader.load_code_table();
  std::unique_ptr<images::FloppyUnit> floppy;
  if (!run.insert(disk, floppy, err)) return session.not_inserted();
  if (!session.read_directory(disk, err)) return session.directory_failure(*floppy);
  // A document named: the one document of that name.
  if (document == 0 && !options.names.empty()) {
    // Slots 3 and 7 of the same name give "3, 7" here and leave document at 3; the comma is what
    // tells that the name is not unique.
    std::string named;
    for (int slot = 1; slot <= driver::menu_entries; ++slot) {
      if (program.directory.name(slot) != options.names[0]) continue;
      named.append(named.empty() ? "" : ", ").append(std::to_string(slot));
      if (document == 0) document = slot;
    }
    if (document == 0 || named.find(',') != std::string::npos) {
      session.report("rupotxt: " + err.path(disk) + ": " +
                     (document == 0 ? "no document is named " + err.name(options.names[0].c_str())
                                    : "documents " + named + " are named " + err.name(options.names[0].c_str()) +
                                          ": name it by its number"));
      return exit_status::data_error;
    }
  }
  // An empty slot has nothing to give: said, and nothing written.
  if (program.directory.name(document)[0] == 0 && session.is_empty_slot(document)) {
    session.report("rupotxt: " + err.path(disk) + ": " + std::to_string(document) +
                   " is an empty slot: no document there");
    return exit_status::data_error;
  }
  ExportFile file(options.encoding, options.newline);
  program.walk.convert_document(file, document, options.damage);
  file.close();
  run.host().out.emit(file.content().data(), file.content().size());
  const layout::WalkReport& walk = program.walk.last_report();
  // The text has already gone out, damaged or not; this adds where the walk stopped.
  if (walk.read_failed) {
    session.report("rupotxt: " + err.path(disk) + ": " + std::to_string(document) + " " +
                   err.name(program.directory.name(document)) + ": " + damage_text(walk));
  }
  // Replaced bytes alone also make the result a data error, even when every sector read.
  return DiskSession::with_read_cut_short(
      walk.read_failed || file.replaced() > 0 ? exit_status::data_error : exit_status::success, *floppy);
}

}  // namespace batch
