#include "driver/export_dialogue.h"

#include <cstdio>
#include <cstring>

#include "driver/console_output.h"
#include "driver/console_texts.h"
#include "platform/bios_status.h"

namespace driver {
namespace {

// The screen says only that the document stopped; where, and what the batch face makes of it, goes to the error
// stream, which the dialogue's screen never shows.
void report_where_cut(platform::ErrorReport& errors, const char* output_name, const layout::WalkReport& walk) {
  char message[output_name_bytes + 320];
  std::snprintf(message, sizeof message,
                "rupotxt: %s stops before cylinder %d sector %d, which does not read (%s, %02Xh): "
                "rupotxt --export takes the rest of the document, with a marker line for each sector that does "
                "not read",
                output_name, walk.failed_cylinder, walk.failed_sector,
                bios_status::meaning(static_cast<std::uint8_t>(walk.failed_status)), walk.failed_status);
  errors.report_note(message);
}

}  // namespace

void build_default_name(const char* slot, char* output_name) {
  int length = 0;
  while (length < layout::name_bytes && slot[length] != 0) {
    output_name[length] = slot[length] == '/' ? '_' : slot[length];
    ++length;
  }
  std::memcpy(output_name + length, ".TXT", 5);
}

void wait_seconds(platform::Clock& clock, std::int32_t seconds) {
  const auto end =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(clock.now_seconds()) + static_cast<std::uint32_t>(seconds));
  while (static_cast<std::int32_t>(static_cast<std::uint32_t>(clock.now_seconds()) - static_cast<std::uint32_t>(end)) <
         0) {
    clock.idle();
  }
}

void ExportDialogue::export_document(int document) {
  build_default_name(directory_.name(document), output_name);
  print(console_, console_text::file_name_question, output_name);
  // The end of the input answers with an empty line: the default name.
  if (console_.read_line(answer_.bytes, answer_line_bytes) == platform::LineRead::line && answer_.bytes[0] != 0) {
    std::memcpy(output_name, answer_.bytes, answer_line_bytes);
  }

  // A file of that name is replaced only when the user says so; anything
  // but Y, the end of the input too, leaves it as it is.
  if (files_.would_replace(output_name)) {
    print(console_, console_text::replace_question, output_name);
    if (console_.read_line(answer_.bytes, answer_line_bytes) != platform::LineRead::line ||
        (answer_.bytes[0] != 'Y' && answer_.bytes[0] != 'y')) {
      return;
    }
  }

  int error = 0;
  platform::TextWriter* output = files_.create_for_writing(output_name, error);
  if (output == nullptr) {
    // The screen says that the file did not open; why, the system says on the error stream.
    char message[output_name_bytes + 16];
    std::snprintf(message, sizeof message, "rupotxt: %s", output_name);
    errors_.report_system_error(message, error);
    put(console_, console_text::red_text);
    put(console_, console_text::cannot_open);
    wait_seconds(clock_, open_failure_pause);
    put(console_, console_text::white_text);
    return;
  }

  put(console_, console_text::line_feed);
  put(console_, console_text::save_cursor);
  put(console_, console_text::cyan_blinking_text);
  print(console_, console_text::progress_line, directory_.name(document), output_name);
  put(console_, console_text::white_text);
  const bool cut_short = walk_.convert_document(*output, document) != 0;
  put(console_, console_text::restore_cursor);
  put(console_, console_text::end_line);
  wait_seconds(clock_, end_line_pause);
  const bool write_failed = output->failed();
  const bool close_failed = !output->close();

  // The end line alone would tell the user that a cut or unwritten file is whole.
  if (cut_short || write_failed || close_failed) {
    put(console_, console_text::red_text);
    if (cut_short) {
      put(console_, console_text::document_cut_short);
      report_where_cut(errors_, output_name, walk_.last_report());
    }
    if (write_failed || close_failed) put(console_, console_text::cannot_write);
    wait_seconds(clock_, open_failure_pause);
    put(console_, console_text::white_text);
  }
}

}  // namespace driver
