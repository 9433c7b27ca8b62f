#pragma once
#include <vector>

#include "app/command_line.h"
#include "batch/batch_run.h"

// The batch faces, a row each: what the program calls for an action of the command line, and what the face needs
// of the run around it. A new face is a row here, an option that chooses it, and its work in batch/.
namespace app {

// What a face is given: the run over the disks, the command line, the export options (filled for a face that
// converts) and how text is shown on standard output and error.
struct FaceCall {
  batch::BatchRun& run;
  const CommandLine& command;
  const batch::ExportOptions& options;
  const batch::StreamText& out;
  const batch::StreamText& err;
};

struct FaceRow {
  CommandLine::Action action;
  int (*enter)(const FaceCall& call);
  // It converts documents: it takes the export options, with the code table's sum and check, the date and the
  // names as the system spells them.
  bool converts;
  // Its result goes to standard output, where one that did not all arrive is an error.
  bool writes_output;
  // It opens each read of a merge itself, to show each beside them all together.
  bool reads_alone;
};

const std::vector<FaceRow>& faces();
// The row of the batch face of that action; nullptr for the dialogue and the faces that only say something.
const FaceRow* face_row(CommandLine::Action action);

}  // namespace app
