/*
 * Builds the parts of the system around one platform and runs the dialogue: a key press, a drive
 * probe, then menu and export in turn.
 */
#include "driver/program.h"

#include "driver/console_output.h"
#include "driver/console_texts.h"
#include "platform/exit_status.h"

namespace driver {

// Members are made in the order program.h declares them, not the order listed here, so code_table
// and line_buffer exist before the loader and converter that take them.
Program::Program(platform::Platform& platform, platform::CodeTableSource* code_table_source)
    : own_table_source_(platform.files, convert::code_table_file_name),
      disk(platform.disk_bios),
      directory(disk),
      code_table_loader(code_table, line_buffer, code_table_source ? *code_table_source : own_table_source_,
                        platform.errors, platform.termination),
      converter(code_table, code_table_loader, line_buffer),
      walk(disk, converter),
      menu(platform.console, platform.termination, directory, answer_line),
      dialogue(platform.console, platform.clock, platform.files, platform.errors, directory, walk, answer_line),
      platform_(platform) {}

void Program::run() {
  put(platform_.console, console_text::insert_floppy);
  platform_.console.read_key();
  if (!disk.probe_drives(directory)) {
    put(platform_.console, console_text::no_floppy);
    platform_.termination.end_program(exit_status::no_document_floppy);
  }
  // The loop has no exit of its own: read_choice ends the program on an end answer or the end of
  // input.
  for (;;) {
    menu.show_menu();
    dialogue.export_document(menu.read_choice());
  }
}

}  // namespace driver
