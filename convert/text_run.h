#pragma once
#include <cstdint>
#include <memory>

#include "convert/code_table.h"
#include "convert/line_buffer.h"

namespace convert {

// Document text is stored as pairs b0 b1:
//   b0 or b1 below 20h, or 25h 23h ("%#")   stop pair, not consumed
//   78h 25h ("x%")                          line end: a line feed
//   b1 80h or above                         two single-byte characters b1-80h, b0
//                                           (none when b1-80h is below 20h)
//   otherwise                               JIS X 0208 character, row b1, cell b0 & 7Fh
class RunConverter {
 public:
  virtual ~RunConverter() = default;
  // Converts pairs from the start of the given bytes into one line; returns
  // line_buffer: the line, 00h, and the consumed count, low byte first.
  // The line holds no other 00h; a non-empty line's count is even, at least
  // 2 and at most available.
  virtual const char* convert_run(const std::uint8_t* pairs, std::int16_t available) = 0;
};

class TextRunConverter final : public RunConverter {
 public:
  TextRunConverter(CodeTable& table, CodeTableLoader& loader, LineBuffer& line)
      : table_(table), loader_(loader), line_(line) {}

  const char* convert_run(const std::uint8_t* pairs, std::int16_t available) override;

 private:
  // What each of the 65536 pairs makes, decided once the table is loaded, so
  // that a pair costs one lookup whatever the table holds:
  //   bits 24-31  the kind of pair (below)
  //   bits 16-23  the bytes it adds to the line
  //   bits 0-15   those bytes, first byte low; for a replaced character, the table's slot
  enum PairKind : std::uint32_t { plain = 0, replaced = 1, line_end = 2, stop = 3 };
  void decide_pair_actions();

  CodeTable& table_;
  CodeTableLoader& loader_;
  LineBuffer& line_;
  std::unique_ptr<std::uint32_t[]> pair_actions_;
};

// The length of a returned line and the consumed count stored after it.
int line_length(const char* line);
int consumed_count(const char* line);

}  // namespace convert
