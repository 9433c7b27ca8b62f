#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// LZSS with adaptive Huffman coding (LZHUF, Okumura and Yoshizaki, 1988): a 4,096-byte window first filled with
// blanks, matches of 3 to 60 bytes, their positions' upper 6 bits in a fixed code. TeleDisk's advanced compression.
namespace images::lzhuf {

inline constexpr int window = 4096;
inline constexpr int longest_match = 60;
inline constexpr int threshold = 2;  // a match of more than this many bytes is coded as one
inline constexpr int symbols = 256 - threshold + longest_match;
inline constexpr int nodes = 2 * symbols - 1;
inline constexpr int root = nodes - 1;

// The adaptive tree both directions share.
class Tree {
 public:
  Tree();
  // The symbol the bits lead to; each bit asked of next_bit.
  template <typename NextBit>
  int decode(NextBit next_bit) {
    int node = son_[root];
    while (node < nodes) node = son_[node + next_bit()];
    node -= nodes;
    update(node);
    return node;
  }
  // The bits of a symbol, from the root, into bits (up to 32, most significant first); their count.
  int encode(int symbol, std::uint32_t& bits);

 private:
  void update(int symbol);
  void rebuild();
  std::uint32_t freq_[nodes + 1];
  int parent_[nodes + symbols];
  int son_[nodes];
};

// The fixed code of a position's upper 6 bits: its length and its bits, left-aligned in a byte.
int position_code_length(int upper);
int position_code(int upper);
// From the byte that begins a position's code: its upper 6 bits and the code's length.
int position_of_code_byte(int byte);
int position_length_of_code_byte(int byte);

// Unpacks packed until its bits end, or until most bytes are out.
std::vector<std::uint8_t> unpack(const std::uint8_t* packed, std::size_t size, std::size_t most);

}  // namespace images::lzhuf
