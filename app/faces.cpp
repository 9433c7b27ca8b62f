/*
 * Maps an action of the command line to the batch function that does its work. Each row unpacks a
 * FaceCall into the arguments of its function, so a caller enters every face the same way and
 * reads from the row's flags what to prepare. An action without a row, show_board among them,
 * gives nullptr from face_row.
 */
#include "app/faces.h"

#include "batch/faces.h"

namespace app {

using Action = CommandLine::Action;

const std::vector<FaceRow>& faces() {
  // Built on the first call and kept until the program ends, so the pointers that face_row returns
  // stay valid. The flags closing a row are converts, writes_output and reads_alone, in that
  // order.
  static const std::vector<FaceRow> rows = {
      {Action::list_documents,
       [](const FaceCall& call) {
         return batch::list_documents({call.run, call.out, call.err}, call.command.disks, call.command.json);
       },
       false, true, false},
      {Action::save_image,
       [](const FaceCall& call) {
         // disks[0] exists because the parser refuses this face unless exactly one disk is left.
         return batch::save_image({call.run, call.out, call.err}, call.command.disks[0], call.command.saved_image);
       },
       false, false, false},
      {Action::map_damage,
       [](const FaceCall& call) {
         return batch::map_damage({call.run, call.out, call.err}, call.command.disks[0], call.command.json);
       },
       false, true, false},
      {Action::cat_document,
       [](const FaceCall& call) {
         return batch::cat_document({call.run, call.out, call.err}, call.command.disks[0], call.command.cat_document,
                                    call.options);
       },
       true, true, false},
      {Action::recover_documents,
       [](const FaceCall& call) {
         return batch::recover_documents({call.run, call.out, call.err}, call.command.disks[0], call.options);
       },
       true, false, false},
      {Action::report_disks,
       [](const FaceCall& call) {
         const CommandLine& command = call.command;
         // After --merge, disks holds only the first read, so the full list comes from
         // merged_reads.
         return batch::report_disks({call.run, call.out, call.err},
                                    command.merge ? command.merged_reads : command.disks, command.merge, call.options);
       },
       true, false, true},
      {Action::export_documents,
       [](const FaceCall& call) {
         return batch::export_documents({call.run, call.out, call.err}, call.command.disks, call.options);
       },
       true, true, false},
  };
  return rows;
}

const FaceRow* face_row(Action action) {
  for (const FaceRow& row : faces()) {
    if (row.action == action) return &row;
  }
  return nullptr;
}

}  // namespace app
