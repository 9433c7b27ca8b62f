// Turns the UTF-8 console texts into a header of Shift_JIS byte strings.
// usage: make_console_texts TEXTS.txt OUTPUT.h
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/encoding.h"

namespace {

// Appends to text as it goes, so a false return can leave part of the line in it. A backslash at
// the end, an escape not listed here and a \x with fewer than two characters after it all fail.
bool unescape(const std::string& quoted, std::string& text) {
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] != '\\') {
      text += quoted[i];
      continue;
    }
    if (++i >= quoted.size()) return false;
    switch (quoted[i]) {
      case 'n': text += '\n'; break;
      case '\\': text += '\\'; break;
      case '"': text += '"'; break;
      case 'x': {
        if (i + 2 >= quoted.size()) return false;
        text += static_cast<char>(std::stoi(quoted.substr(i + 1, 2), nullptr, 16));
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_console_texts TEXTS.txt OUTPUT.h\n";
    return 64;
  }
  std::ifstream input(argv[1]);
  if (!input) {
    std::cerr << argv[1] << ": cannot open\n";
    return 66;
  }
  // The whole header is built in memory first, so a line that fails returns before the output file
  // is opened and an earlier header stays as it was.
  std::ostringstream header;
  header << "#pragma once\n// Generated from console_texts.txt: Shift_JIS bytes.\nnamespace console_text {\n";
  std::string line;
  int line_number = 0;
  while (std::getline(input, line)) {
    ++line_number;
    if (line.empty() || line[0] == '#') continue;
    const std::size_t name_end = line.find_first_of(" \t");
    const std::size_t open = line.find('"');
    // The last quote closes the text, so escaped quotes inside need no care here and anything
    // after it is ignored. A single quote gives close == open and is refused.
    const std::size_t close = line.rfind('"');
    std::string text;
    if (name_end == std::string::npos || open == std::string::npos || close <= open ||
        !unescape(line.substr(open + 1, close - open - 1), text)) {
      std::cerr << argv[1] << ":" << line_number << ": expected: name \"text\"\n";
      return 65;
    }
    std::string shift_jis;
    if (!tools::utf8_to_shift_jis(text, shift_jis)) {
      std::cerr << argv[1] << ":" << line_number << ": text has no Shift_JIS form\n";
      return 65;
    }
    header << "inline constexpr char " << line.substr(0, name_end) << "[] = \"";
    // ASCII is escaped too: a C++ hex escape runs on over following hex digits, so a plain "a"
    // after \x93 would be swallowed. The unsigned type keeps 93h from printing as a negative int's
    // eight digits.
    for (unsigned char byte : shift_jis) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      header << hex;
    }
    header << "\";\n";
  }
  header << "}  // namespace console_text\n";
  std::ofstream output(argv[2]);
  output << header.str();
  return output ? 0 : 73;
}
