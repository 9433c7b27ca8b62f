#pragma once
// The floppy the parity tests give each build: a long diary of a Japanese name and a short memo.
#include <string>

#include "tools/floppy_builder.h"

namespace testing_support {

inline fixture::Floppy diary_and_memo_floppy() {
  fixture::Floppy floppy;
  floppy.set_entry(1, fixture::shift_jis("日記"), 3);
  fixture::Bytes text;
  for (int line = 1; line <= 200; ++line)
    fixture::encode_text("今日の出来事、第" + std::to_string(line) + "行。\n", text);
  floppy.write_document(3, text);
  floppy.set_entry(2, "MEMO", 0x9C);
  fixture::Bytes memo;
  fixture::encode_text("Rupo の メモ\n", memo);
  floppy.write_document(0x9C, memo);
  return floppy;
}

}  // namespace testing_support
