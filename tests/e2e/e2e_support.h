#pragma once
// End-to-end tests: the built program on image files in a temporary directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tools/floppy_builder.h"

namespace e2e {

using fixture::shift_jis;

inline std::string crlf(const std::string& text) {
  std::string result;
  for (char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

inline fixture::Bytes pairs_of(const std::string& utf8) {
  fixture::Bytes pairs;
  if (!fixture::encode_text(utf8, pairs)) ADD_FAILURE() << "no Shift_JIS form: " << utf8;
  return pairs;
}

inline const std::string prompt = shift_jis("Ｒｕｐｏの文書フロッピーを挿入し、RETURNを押してください。\n");
inline const std::string no_floppy = shift_jis("Rupoの文書ＤISKが挿入されてません\n");

// The menu for the given slot names (index 1 to 21), as the system writes it.
inline std::string menu(const std::vector<std::string>& names) {
  std::string text = "\x1b[2J\x1b[>5l" + shift_jis("\nＲｕｐｏ文書メニュー\n\n");
  for (int k = 1; k <= 21; ++k) {
    char number[8];
    std::snprintf(number, sizeof number, "%2d ", k);
    text += number + (k < static_cast<int>(names.size()) ? names[k] : std::string()) + " ";
    if (k % 3 == 0) text += "\n";
  }
  return text + "\n\n" + shift_jis("何番の文書ファイルをＤＯＳに落としますか？ （1〜21, E..終了）") + "\x1b[>5h";
}

inline std::string question(const std::string& default_name) {
  return shift_jis("\nＤＯＳファイル名を入力してください default(") + default_name + ") : ";
}

inline std::string progress_and_end(const std::string& slot, const std::string& file) {
  return "\n\x1b[s\x1b[36;5m" + shift_jis("    --- 変換中 Rupo(") + slot + ") -> MD-DOS(" + file + ") ---" +
         "\x1b[37m\x1b[u" + shift_jis("   ----------------------- 変換終了 ----------------------------------");
}

inline const std::string cannot_open = "\x1b[31m" + shift_jis("\nファイルがＯＰＥＮ出来ません") + "\x1b[37m";
inline const std::string cut_short = "\x1b[31m" + shift_jis("\n文書を最後まで読めませんでした") + "\x1b[37m";

// A temporary directory to run the program in, with its disks and files.
class Workspace {
 public:
  void put(const std::string& name, const fixture::Bytes& bytes) const {
    dir.write(name, std::string(bytes.begin(), bytes.end()));
  }
  void put(const std::string& name, const std::string& bytes) const { dir.write(name, bytes); }
  testing_support::ProgramRun run(const std::vector<std::string>& arguments, const std::string& input,
                                  int timeout_seconds = 60) const {
    return testing_support::run_program(RUPOTXT_PROGRAM, arguments, input, dir.path().string(), timeout_seconds);
  }
  testing_support::ProgramRun run_in_locale(const std::string& locale, const std::vector<std::string>& arguments,
                                            const std::string& input) const {
    return testing_support::run_program(RUPOTXT_PROGRAM, arguments, input, dir.path().string(), 60, false,
                                        {"LC_ALL=" + locale});
  }
  std::string read(const std::string& name) const { return dir.read(name); }
  bool exists(const std::string& name) const { return dir.exists(name); }
  std::string path(const std::string& name) const { return dir.file(name); }

  testing_support::TempDir dir;
};

}  // namespace e2e
