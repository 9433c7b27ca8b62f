// The system's Shift_JIS lines made into a file's text: UTF-8 and the line ends chosen.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "encoding/file_text.h"
#include "tests/support/byte_by_byte_text.h"
#include "tests/support/bytes.h"

namespace {

using encoding::FileEncoding;
using encoding::FileText;
using encoding::LineEnd;

// Feeds Shift_JIS text to a FileText in pieces and checks the UTF-8 it gives, the number of bytes
// replaced and the number of lines. Fixed cases pin down single rules, and random texts are
// compared with a plain byte-by-byte decoder. Both go through convert_pieces, which keeps one
// FileText for all the pieces of a text, so a lead byte that ends one piece can join its trail
// byte in the next.
struct Converted {
  std::string text;
  long replaced;
  long lines;
};

Converted convert_pieces(const std::vector<std::string>& pieces, LineEnd line_end) {
  FileText file(FileEncoding::utf8, line_end);
  std::string out;
  for (const std::string& piece : pieces) file.convert(piece.c_str(), out);
  // finish has to come before the counts are read: in "A\x88" the lead byte is still waiting after
  // the last piece, and only here does it become a replacement.
  file.finish(out);
  return {out, file.replaced(), file.lines()};
}

// U+FFFD in UTF-8: three bytes of output, but one in the replaced count.
const std::string replacement = "\xEF\xBF\xBD";

struct PieceCase {
  const char* name;
  std::vector<std::string> pieces;
  std::string utf8;
  long replaced;
  long lines;
};

// A lead byte without a valid partner is replaced alone, and the next byte is decoded afresh. So
// 88 88 9F gives one replacement and then the kanji 88 9F, and 85 40 gives one and then "@".
TEST(FileTextUtf8, CharactersLineEndsAndBytesOfNoCharacter) {
  const PieceCase cases[] = {
      {"kanji, kana and a line",
       {"\x88\x9F\xB1"
        "a\n"},
       "亜ｱa\r\n",
       0,
       1},
      {"a kanji split between two lines' writes", {"\x88", "\x9F\n"}, "亜\r\n", 0, 1},
      {"a lead byte before a line feed", {"\x88\n"}, replacement + "\r\n", 1, 1},
      {"a lead byte waiting across a write, then a line feed", {"\x88", "\nA"}, replacement + "\r\nA", 1, 1},
      {"a lead byte at the end of the text", {"A\x88"}, "A" + replacement, 1, 0},
      {"a lead byte before a whole kanji", {"\x88\x88\x9F"}, replacement + "亜", 1, 0},
      {"a waiting lead byte, then a whole kanji", {"\x88", "\x88\x9F"}, replacement + "亜", 1, 0},
      {"a lead byte whose trail is not one: the byte counts on its own", {"\x88\x30"}, replacement + "0", 1, 0},
      {"an unassigned pair: its second byte counts on its own", {"\x85\x40"}, replacement + "@", 1, 0},
      {"single bytes of no character",
       {"\x80\xA0\xFD\xFE\xFF"},
       replacement + replacement + replacement + replacement + replacement,
       5,
       0},
      {"NEC's row 13 and the user-defined area", {"\x87\x40\xF0\x40"}, "①\xEE\x80\x80", 0, 0},
      {"a whole line of half-width kana: three bytes each",
       {std::string(250, '\xB1') + "\n"},
       [] {
         std::string kana;
         // The 251 bytes of input become 752: 250 times three, and two for the line end.
         for (int i = 0; i < 250; ++i) kana += "ｱ";
         return kana + "\r\n";
       }(),
       0,
       1},
  };
  for (const PieceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted got = convert_pieces(c.pieces, LineEnd::crlf);
    EXPECT_BYTES_EQ(c.utf8, got.text);
    EXPECT_EQ(got.replaced, c.replaced);
    EXPECT_EQ(got.lines, c.lines);
  }
}

TEST(FileTextUtf8, AnyTextInAnyPiecesAsDecodedByteByByte) {
  // Bytes of every kind: ASCII, line feeds, kana, lead bytes, trail bytes and bytes of no character.
  const unsigned char alphabet[] = {'A',  '\n', 0x40, 0x7E, 0xB1, 0xDF, 0x81, 0x88, 0x9F, 0xE0,
                                    0xEA, 0xFC, 0x80, 0xA0, 0xFD, 0xFF, 0x85, 0x87, 0xF0, 0x30};
  // The fixed seed gives the same texts on each run, so a failing round can be repeated.
  std::mt19937 random(1220);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    // Lengths run from 0 to 59; at 0 there are no pieces and finish runs alone.
    const int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) text += static_cast<char>(alphabet[random() % sizeof alphabet]);
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < text.size();) {
      // Pieces of 1 to 8 bytes split pairs at random places; substr shortens the last one.
      const std::size_t size = 1 + random() % 8;
      pieces.push_back(text.substr(at, size));
      at += size;
    }
    const LineEnd line_end = round % 2 == 0 ? LineEnd::crlf : LineEnd::lf;
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << testing_support::dump(text));
    const testing_support::DecodedText expected = testing_support::decode_byte_by_byte(text, line_end == LineEnd::crlf);
    const Converted got = convert_pieces(pieces, line_end);
    EXPECT_BYTES_EQ(expected.utf8, got.text);
    EXPECT_EQ(got.replaced, expected.replaced);
    EXPECT_EQ(got.lines, expected.lines);
    if (HasFailure()) return;
  }
}

}  // namespace
