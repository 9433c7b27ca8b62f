#pragma once

#include "convert/code_table.h"
#include "convert/line_buffer.h"
#include "convert/text_run.h"
#include "disk/disk_access.h"
#include "driver/export_dialogue.h"
#include "driver/menu.h"
#include "layout/directory.h"
#include "layout/document_walk.h"
#include "platform/code_table_source.h"
#include "platform/platform.h"

namespace driver {

// The whole system, with every buffer and table it keeps for the run.
class Program {
  // The table of a program given none: "MOJITAB.FIL" of the current folder. Made before the loader that may take it.
  platform::CodeTableSource own_table_source_;

 public:
  // code_table_source: where the code table comes from, as the command line names it; by default the program's own.
  explicit Program(platform::Platform& platform, platform::CodeTableSource* code_table_source = nullptr);

  // The start-up prompt, the probe and the menu loop; ends only through termination.
  [[noreturn]] void run();

  disk::DiskAccess disk;
  layout::Directory directory;
  convert::CodeTable code_table;
  convert::LineBuffer line_buffer;
  convert::CodeTableLoader code_table_loader;
  convert::TextRunConverter converter;
  layout::DocumentWalk walk;
  AnswerLine answer_line;
  Menu menu;
  ExportDialogue dialogue;

 private:
  platform::Platform& platform_;
};

}  // namespace driver
