/*
 * Converts one document of a disk into memory, together with the report of its walk, and writes
 * nothing to the disk. A slot that yields no file comes back with the reason in skipped.
 */
#include "batch/exported_document.h"

namespace batch {

std::unique_ptr<ExportedDocument> convert_for_export(DiskSession& session, int document, const std::string& shown,
                                                     const ExportOptions& options) {
  driver::Program& program = session.program();
  auto exported = std::make_unique<ExportedDocument>(options.encoding, options.newline);
  exported->document = document;
  exported->slot = program.directory.name(document);
  exported->shown = shown;
  const bool empty_slot = exported->slot[0] == 0;
  // An empty entry's start position is usually 0: the directory itself, which is not text.
  if (empty_slot && session.is_empty_slot(document)) {
    exported->skipped = "(empty slot): skipped, it starts on the directory";
    return exported;
  }
  program.walk.convert_document(exported->file, document, options.damage);
  // Closing may still add a last waiting byte, so it comes before the buffer is shrunk and its
  // content looked at.
  exported->file.close();
  exported->file.give_back_spare_room();
  exported->walk = program.walk.last_report();
  // A nameless slot that did give text is exported like any other.
  if (empty_slot && exported->file.content().empty()) exported->skipped = "(empty slot): skipped, no text";
  return exported;
}

}  // namespace batch
