#pragma once
#include <deque>
#include <memory>
#include <utility>

#include "convert/text_run.h"
#include "tests/fakes/fake_files.h"

namespace testing_support {

// The conversion of runs as the program holds it, its code table read from
// scripted lines (none by default). The table and the line buffer stand
// alone on the heap: a write beyond the buffer is caught, and the whole
// fits on any stack.
struct TableConverter {
  explicit TableConverter(std::deque<platform::ScriptedRead> table_lines = {{"", true}}) {
    files.add_file("MOJITAB.FIL", std::move(table_lines));
  }
  platform::FakeFileSystem files;
  platform::FakeErrorReport errors;
  platform::FakeTermination termination;
  std::unique_ptr<convert::CodeTable> table = std::make_unique<convert::CodeTable>();
  std::unique_ptr<convert::LineBuffer> line = std::make_unique<convert::LineBuffer>();
  platform::CodeTableSource source{files, convert::code_table_file_name};
  convert::CodeTableLoader loader{*table, *line, source, errors, termination};
  convert::TextRunConverter converter{*table, loader, *line};
};

}  // namespace testing_support
