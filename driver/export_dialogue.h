#pragma once
#include <cstdint>

#include "driver/menu.h"
#include "layout/directory.h"
#include "layout/document_walk.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/termination.h"

namespace driver {

inline constexpr int output_name_bytes = 130;
inline constexpr int open_failure_pause = 3;
inline constexpr int end_line_pause = 2;

// The slot's name (at most 8 bytes) and ".TXT". A "/" read off the floppy
// would turn the name into a path, so it becomes "_".
void build_default_name(const char* slot, char* output_name);

// Pauses for that many seconds of the clock: more than seconds - 1, at most seconds.
void wait_seconds(platform::Clock& clock, std::int32_t seconds);

class ExportDialogue {
 public:
  ExportDialogue(platform::Console& console, platform::Clock& clock, platform::FileSystem& files,
                 platform::ErrorReport& errors, const layout::Directory& directory, layout::DocumentWalk& walk,
                 AnswerLine& answer)
      : console_(console),
        clock_(clock),
        files_(files),
        errors_(errors),
        directory_(directory),
        walk_(walk),
        answer_(answer) {}

  // Asks for the file name, converts document n into it, and returns when
  // the menu is to be shown again.
  void export_document(int document);

  char output_name[output_name_bytes] = {};

 private:
  platform::Console& console_;
  platform::Clock& clock_;
  platform::FileSystem& files_;
  platform::ErrorReport& errors_;
  const layout::Directory& directory_;
  layout::DocumentWalk& walk_;
  AnswerLine& answer_;
};

}  // namespace driver
