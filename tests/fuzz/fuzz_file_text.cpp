// Fuzz target: a document's Shift_JIS lines made into UTF-8, in pieces cut
// anywhere. The file must be what a byte-at-a-time decoding gives, and UTF-8 throughout.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "encoding/file_text.h"
#include "encoding/utf8.h"
#include "tests/support/byte_by_byte_text.h"

// The first byte chooses the line ends; every zero byte after it ends a piece, as a line's end does.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool crlf = (data[0] & 1) != 0;
  std::vector<std::string> pieces(1);
  std::string whole;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      pieces.emplace_back();
    } else {
      pieces.back() += static_cast<char>(data[i]);
      whole += static_cast<char>(data[i]);
    }
  }
  encoding::FileText file(encoding::FileEncoding::utf8, crlf ? encoding::LineEnd::crlf : encoding::LineEnd::lf);
  std::string out;
  for (const std::string& piece : pieces) file.convert(piece.c_str(), out);
  file.finish(out);

  const testing_support::DecodedText expected = testing_support::decode_byte_by_byte(whole, crlf);
  if (out != expected.utf8 || file.replaced() != expected.replaced || file.lines() != expected.lines) std::abort();
  const auto* p = reinterpret_cast<const unsigned char*>(out.data());
  for (std::size_t at = 0; at < out.size();) {
    std::size_t length = 0;
    encoding::take_utf8(p + at, out.size() - at, length);
    if (length == 0) std::abort();
    at += length;
  }
  return 0;
}
