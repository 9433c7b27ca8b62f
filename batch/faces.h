#pragma once
#include <string>
#include <vector>

#include "batch/batch_run.h"

// The batch faces written as functions over a run's disk session, each in a file of its own.
namespace batch {

// What such a face works with: the run (its disk session, the host's streams), and how text is shown on standard
// output and error.
struct FaceContext {
  BatchRun& run;
  const StreamText& out;
  const StreamText& err;
};

// One line (or one JSON document) per document 1 to 21 of each disk on standard output; several disks each under
// their name (in JSON, an array of them). A disk with no document at all is said, and damaged.
int list_documents(const FaceContext& face, const std::vector<std::string>& disks, bool json);
// Text that no document's walk reaches any more (a deleted document, a lost directory entry): each run of sectors
// that read as text, exported as lost-Ccc-Sss.TXT into the folder.
int recover_documents(const FaceContext& face, const std::string& disk, const ExportOptions& options);
// One document to standard output, converted as an export converts it.
int cat_document(const FaceContext& face, const std::string& disk, int document, const ExportOptions& options);
// The sectors the program reads of the disk, as a sector image file (raw, ImageDisk or D88, as its name ends);
// never over a file that is there.
int save_image(const FaceContext& face, const std::string& disk, const std::string& file);
// Every document of every disk into a folder of the disk's own within options.directory, each with its record; the
// report on standard error, and the rescue report beside the export when options.report_directory is given.
int export_documents(const FaceContext& face, const std::vector<std::string>& disks, const ExportOptions& options);
// The rescue report of each disk into the folder options.report_directory: a page per disk and the index of every
// disk reported there. With merge, the disks are reads of one floppy: a page for each, and one for them together.
int report_disks(const FaceContext& face, const std::vector<std::string>& disks, bool merge,
                 const ExportOptions& options);
// The 77 x 16 sectors of the disk as a grid (or one JSON document): how each read, and whose document it is.
int map_damage(const FaceContext& face, const std::string& disk, bool json);

}  // namespace batch
