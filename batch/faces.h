#pragma once
#include <string>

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

// One document to standard output, converted as an export converts it.
int cat_document(const FaceContext& face, const std::string& disk, int document, const ExportOptions& options);
// The sectors the program reads of the disk, as a sector image file (raw, ImageDisk or D88, as its name ends);
// never over a file that is there.
int save_image(const FaceContext& face, const std::string& disk, const std::string& file);
// The 77 x 16 sectors of the disk as a grid (or one JSON document): how each read, and whose document it is.
int map_damage(const FaceContext& face, const std::string& disk, bool json);

}  // namespace batch
