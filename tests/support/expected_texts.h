#pragma once
// What the system writes to the console, built from the texts as a user reads
// them (UTF-8 here, Shift_JIS on the wire), independently of the program's own.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/floppy_builder.h"

namespace expected {

using fixture::shift_jis;

inline const std::string prompt = shift_jis("Ｒｕｐｏの文書フロッピーを挿入し、RETURNを押してください。\n");
inline const std::string no_floppy = shift_jis("Rupoの文書ＤISKが挿入されてません\n");

// The menu for the given slot names (index 1 to 21; missing ones are empty).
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

inline std::string replace_question(const std::string& name) {
  return shift_jis("\nファイル(") + name + shift_jis(")は既にあります。置き換えますか？ （Y..置き換える） : ");
}

inline std::string progress_and_end(const std::string& slot, const std::string& file) {
  return "\n\x1b[s\x1b[36;5m" + shift_jis("    --- 変換中 Rupo(") + slot + ") -> MD-DOS(" + file + ") ---" +
         "\x1b[37m\x1b[u" + shift_jis("   ----------------------- 変換終了 ----------------------------------");
}

inline const std::string cannot_open = "\x1b[31m" + shift_jis("\nファイルがＯＰＥＮ出来ません") + "\x1b[37m";
inline const std::string cut_short = "\x1b[31m" + shift_jis("\n文書を最後まで読めませんでした") + "\x1b[37m";
inline const std::string cannot_write = "\x1b[31m" + shift_jis("\nファイルに書き込めませんでした") + "\x1b[37m";

}  // namespace expected
