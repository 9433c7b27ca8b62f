#pragma once

#include "convert/code_table.h"
#include "convert/line_buffer.h"
#include "convert/text_run.h"
#include "disk/disk_access.h"
#include "driver/export_dialogue.h"
#include "driver/menu.h"
#include "layout/directory.h"
#include "layout/document_walk.h"
#include "platform/platform.h"

namespace driver {

// The whole system, with every buffer and table it keeps for the run.
class Program {
 public:
  // code_table_name: the code table file, "MOJITAB.FIL" unless the user named another.
  explicit Program(platform::Platform& platform, const char* code_table_name = convert::code_table_file_name);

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
