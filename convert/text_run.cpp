#include "convert/text_run.h"

#include <algorithm>
#include <cstring>

#include "convert/jis_arithmetic.h"

namespace convert {

namespace {

constexpr std::uint32_t action(std::uint32_t kind, std::uint32_t length, std::uint32_t bytes) {
  return kind << 24 | length << 16 | bytes;
}

// Two bytes as one number in the machine's own order, as a two-byte load or store sees them.
std::uint16_t in_memory_order(std::uint8_t first, std::uint8_t second) {
  const std::uint8_t bytes[2] = {first, second};
  std::uint16_t value;
  std::memcpy(&value, bytes, 2);
  return value;
}

}  // namespace

void TextRunConverter::decide_pair_actions() {
  pair_actions_ = std::make_unique_for_overwrite<std::uint32_t[]>(65536);
  std::uint32_t* const actions = pair_actions_.get();
  const auto decide = [actions](unsigned b0, unsigned b1, std::uint32_t decided) {
    actions[in_memory_order(static_cast<std::uint8_t>(b0), static_cast<std::uint8_t>(b1))] = decided;
  };
  for (unsigned b1 = 0; b1 < 256; ++b1) {
    for (unsigned b0 = 0; b0 < 0x20; ++b0) decide(b0, b1, action(stop, 0, 0));
    if (b1 < 0x20) {
      for (unsigned b0 = 0x20; b0 < 256; ++b0) decide(b0, b1, action(stop, 0, 0));
    } else if (b1 >= 0x80) {
      const auto first = static_cast<std::uint8_t>(b1 - 0x80);
      for (unsigned b0 = 0x20; b0 < 256; ++b0) {
        decide(b0, b1,
               first >= 0x20 ? action(plain, 2, in_memory_order(first, static_cast<std::uint8_t>(b0)))
                             : action(plain, 0, 0));
      }
    } else {
      for (unsigned b0 = 0x20; b0 < 256; ++b0) {
        // Bit 7 of the first byte plays no part in a two-byte character.
        const auto key = static_cast<std::uint16_t>(b1 << 8 | (b0 & 0x7F));
        if (const int slot = table_.find_slot(key); slot >= 0) {
          const auto length = static_cast<std::uint32_t>(line_length(table_.entries[slot].text));
          decide(b0, b1, action(replaced, length, static_cast<std::uint32_t>(slot)));
        } else {
          const std::uint16_t code = to_shift_jis(key);
          decide(
              b0, b1,
              action(plain, 2, in_memory_order(static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code))));
        }
      }
    }
  }
  decide(0x25, 0x23, action(stop, 0, 0));  // "%#"
  decide(0x78, 0x25, action(line_end, 1, in_memory_order('\n', 0)));
}

const char* TextRunConverter::convert_run(const std::uint8_t* pairs, std::int16_t available) {
  loader_.load_code_table();
  if (!pair_actions_) decide_pair_actions();
  const std::uint32_t* actions = pair_actions_.get();
  char* const line = line_.bytes;
  int in = 0;
  int out = 0;
  // A lone last byte of an odd count is never read. A pair writes two bytes
  // even when it keeps none, a table text all eight of its bytes: the line
  // buffer has room for both past the fill limit.
  for (;;) {
    // Pairs that cannot reach the fill limit even if each adds two bytes go
    // without the limit's check; only a table text (up to seven) ends the stretch early.
    int stretch = std::min((available - in) / 2, (line_fill_limit - out + 1) / 2);
    if (stretch <= 0) break;
    std::uint32_t decided = 0;
    for (; stretch > 0; --stretch) {
      std::uint16_t pair;
      std::memcpy(&pair, pairs + in, 2);
      decided = actions[pair];
      if (decided >> 24 != plain) break;
      const auto bytes = static_cast<std::uint16_t>(decided);  // already in memory order
      std::memcpy(line + out, &bytes, 2);
      out += static_cast<int>(decided >> 16);
      in += 2;
    }
    if (stretch == 0) continue;
    const std::uint32_t kind = decided >> 24;
    if (kind == stop) break;
    in += 2;
    if (kind == line_end) {
      line[out++] = '\n';
      break;
    }
    std::memcpy(line + out, table_.entries[decided & 0xFFFF].text, replacement_text_bytes);
    out += static_cast<int>((decided >> 16) & 0xFF);
  }
  line[out] = 0;
  line[out + 1] = static_cast<char>(in & 0xFF);
  line[out + 2] = static_cast<char>((in >> 8) & 0xFF);
  return line;
}

int line_length(const char* line) {
  int length = 0;
  while (line[length] != 0) ++length;
  return length;
}

int consumed_count(const char* line) {
  const int length = line_length(line);
  return static_cast<unsigned char>(line[length + 1]) | (static_cast<unsigned char>(line[length + 2]) << 8);
}

}  // namespace convert
