/*
 * Decodes LZSS data whose literals and match lengths share one adaptive Huffman tree. unpack takes
 * a symbol from the tree, then either stores it as a byte or reads a position and copies a match
 * out of the circular window. The tree changes after each symbol, so encoder and decoder stay in
 * step only if both start from a new Tree and pass the same symbols in the same order. Nodes stay
 * in ascending order of count with siblings adjacent, which update and rebuild preserve.
 */
#include "images/lzhuf.h"

#include <cstring>

namespace images::lzhuf {
namespace {

constexpr std::uint32_t most_frequent = 0x8000;  // the root's count at which the tree is rebuilt

// The lengths of the positions' codes: 1 of 3 bits, 3 of 4, 8 of 5, 12 of 6, 24 of 7, 16 of 8; the codes canonical.
struct PositionCodes {
  int length[64];
  int code[64];
  int upper_of_byte[256];
  int length_of_byte[256];
  PositionCodes() {
    const int counts[] = {0, 0, 0, 1, 3, 8, 12, 24, 16};
    int upper = 0, next = 0;
    for (int bits = 3; bits <= 8; ++bits) {
      for (int i = 0; i < counts[bits]; ++i, ++upper, ++next) {
        length[upper] = bits;
        code[upper] = next << (8 - bits);
        // Every byte that begins with this code maps to it: upper 1 has the 4-bit code 0010, so
        // bytes 20h to 2Fh give 1 and length 4.
        for (int byte = code[upper]; byte < code[upper] + (1 << (8 - bits)); ++byte) {
          upper_of_byte[byte] = upper;
          length_of_byte[byte] = bits;
        }
      }
      next <<= 1;
    }
  }
};
const PositionCodes position_codes;

}  // namespace

int position_code_length(int upper) { return position_codes.length[upper]; }
int position_code(int upper) { return position_codes.code[upper]; }
int position_of_code_byte(int byte) { return position_codes.upper_of_byte[byte]; }
int position_length_of_code_byte(int byte) { return position_codes.length_of_byte[byte]; }

Tree::Tree() {
  for (int i = 0; i < symbols; ++i) {
    freq_[i] = 1;
    // A son_ of nodes or more marks a leaf, the symbol being the excess; a smaller one is the
    // index of the first child, with the second right after it.
    son_[i] = i + nodes;
    parent_[i + nodes] = i;
  }
  for (int i = 0, j = symbols; j <= root; i += 2, ++j) {
    freq_[j] = freq_[i] + freq_[i + 1];
    son_[j] = i;
    parent_[i] = parent_[i + 1] = j;
  }
  // A sentinel above the root: no count exceeds 8000h, so update's search upward stops here.
  freq_[nodes] = 0xFFFF;
  parent_[root] = 0;
}

void Tree::rebuild() {
  // The leaves gathered, their counts halved, and the tree built again over them.
  int j = 0;
  for (int i = 0; i < nodes; ++i) {
    if (son_[i] >= nodes) {
      // Rounding up keeps each count at 1 or more.
      freq_[j] = (freq_[i] + 1) / 2;
      son_[j] = son_[i];
      ++j;
    }
  }
  for (int i = 0, node = symbols; node < nodes; i += 2, ++node) {
    const std::uint32_t sum = freq_[i] + freq_[i + 1];
    freq_[node] = sum;
    int k = node - 1;
    while (sum < freq_[k]) --k;
    ++k;
    std::memmove(&freq_[k + 1], &freq_[k], sizeof freq_[0] * static_cast<std::size_t>(node - k));
    freq_[k] = sum;
    std::memmove(&son_[k + 1], &son_[k], sizeof son_[0] * static_cast<std::size_t>(node - k));
    son_[k] = i;
  }
  for (int i = 0; i < nodes; ++i) {
    const int k = son_[i];
    parent_[k] = i;
    if (k < nodes) parent_[k + 1] = i;
  }
}

void Tree::update(int symbol) {
  if (freq_[root] == most_frequent) rebuild();
  int node = parent_[symbol + nodes];
  do {
    const std::uint32_t count = ++freq_[node];
    int swap = node + 1;
    // The node moves up past the nodes it now outnumbers, so that the counts stay in order.
    if (count > freq_[swap]) {
      while (count > freq_[++swap]) {
      }
      // swap is now the last node with a lower count: with 3 3 3 5 and the first raised to 4, the
      // third.
      --swap;
      freq_[node] = freq_[swap];
      freq_[swap] = count;
      const int child = son_[node];
      parent_[child] = swap;
      if (child < nodes) parent_[child + 1] = swap;
      const int other = son_[swap];
      son_[swap] = child;
      parent_[other] = node;
      if (other < nodes) parent_[other + 1] = node;
      son_[node] = other;
      node = swap;
    }
    node = parent_[node];
  } while (node != 0);
}

int Tree::encode(int symbol, std::uint32_t& bits) {
  bits = 0;
  int length = 0;
  // From the leaf up: a node of an odd index is its parent's second child, a 1.
  for (int node = parent_[symbol + nodes]; node != root; node = parent_[node]) {
    bits >>= 1;
    if (node & 1) bits |= 0x80000000u;
    ++length;
  }
  // After the walk, as in decode: the bits must come from the tree as it was before this symbol.
  update(symbol);
  return length;
}

std::vector<std::uint8_t> unpack(const std::uint8_t* packed, std::size_t size, std::size_t most) {
  std::vector<std::uint8_t> out;
  std::size_t bit = 0;
  const std::size_t bits = size * 8;
  const auto next_bit = [&]() -> int {
    // Past the end come zeros, while bit goes on counting so that the loop below can tell the
    // overrun.
    const int value = bit < bits ? (packed[bit / 8] >> (7 - bit % 8)) & 1 : 0;
    ++bit;
    return value;
  };
  const auto next_byte = [&] {
    int value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 1) | next_bit();
    return value;
  };
  Tree tree;
  std::uint8_t text[window];
  std::memset(text, ' ', sizeof text);
  int at = window - longest_match;
  while (bit < bits && out.size() < most) {
    const int symbol = tree.decode(next_bit);
    if (bit > bits) break;  // the last bits were the padding of the last byte
    if (symbol < 256) {
      out.push_back(static_cast<std::uint8_t>(symbol));
      text[at] = static_cast<std::uint8_t>(symbol);
      at = (at + 1) & (window - 1);
      continue;
    }
    const int first = next_byte();
    int position = first;
    // The first byte holds a code of L bits and 8 - L low bits of the position, so L - 2 more
    // complete the 6: one for a 3-bit code, six for an 8-bit one.
    for (int i = 2; i < position_length_of_code_byte(first); ++i) position = (position << 1) | next_bit();
    position = (position_of_code_byte(first) << 6) | (position & 0x3F);
    if (bit > bits) break;
    const int from = (at - position - 1) & (window - 1);
    const int length = symbol - 255 + threshold;
    // Byte by byte, as a match may overlap its own output: position 0 repeats the last byte.
    for (int k = 0; k < length && out.size() < most; ++k) {
      const std::uint8_t byte = text[(from + k) & (window - 1)];
      out.push_back(byte);
      text[at] = byte;
      at = (at + 1) & (window - 1);
    }
  }
  return out;
}

}  // namespace images::lzhuf
