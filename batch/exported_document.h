#pragma once
#include <memory>
#include <string>

#include "batch/batch_run.h"
#include "batch/disk_session.h"
#include "batch/export_file.h"
#include "batch/file_placing.h"
#include "layout/document_walk.h"

namespace batch {

// One document of a disk being exported: converted on the main thread, placed in its folder and summed on the
// host's lanes, then said and recorded in its turn.
struct ExportedDocument {
  int document = 0;
  const char* slot = "";
  std::string shown;
  std::string skipped;  // why the slot made no file, said in its turn (verbose)
  ExportFile file;
  layout::WalkReport walk;
  std::string file_name;  // as the host names it
  Placement placed;
  std::string sha256;
  ExportedDocument(Encoding encoding, Newline newline) : file(encoding, newline) {}
};

// The document of the disk in the unit converted as the options say (shown: how the report names it), or why its
// slot makes no file.
std::unique_ptr<ExportedDocument> convert_for_export(DiskSession& session, int document, const std::string& shown,
                                                     const ExportOptions& options);

}  // namespace batch
