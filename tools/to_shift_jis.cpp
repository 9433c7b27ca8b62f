// Writes a UTF-8 text file as CP932 (Shift_JIS), as the program's code
// table must be: the sample table is kept readable in the source and built
// in the encoding a user's table has. usage: to_shift_jis IN OUT
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "tools/encoding.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: to_shift_jis IN OUT\n";
    return 64;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string utf8((std::istreambuf_iterator<char>(in)), {});
  std::string cp932;
  if (!in.good() && !in.eof()) return 1;
  if (!tools::utf8_to_cp932(utf8, cp932)) {
    std::cerr << "to_shift_jis: " << argv[1] << ": a character without a Shift_JIS form\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << cp932;
  return out ? 0 : 1;
}
