// Writes the fuzz targets' seed corpora: small inputs of every kind, made with
// the project's own floppy builder. usage: make_fuzz_seeds CORPUS_FOLDER
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/board_simulator.h"
#include "tools/floppy_builder.h"
#include "tools/flux_writer.h"

namespace {

// The corpus folder, shared by both write overloads and by the LibDsk loops. main sets it from its
// argument before the first seed is written.
std::filesystem::path root;

// Each target has a folder of its own under root, made on demand. The file is opened in binary, so
// "\n" and 0x1A reach the seed unchanged on Windows too, and an existing seed of that name is
// replaced.
void write(const std::string& target, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(root / target);
  std::ofstream(root / target / name, std::ios::binary) << bytes;
}
// The string is built from the whole range, so zero bytes are kept and the seed is as long as the
// bytes.
void write(const std::string& target, const std::string& name, const fixture::Bytes& bytes) {
  write(target, name, std::string(bytes.begin(), bytes.end()));
}

// What encode_text answers is not looked at, so the text passed here must have a Shift_JIS form.
fixture::Bytes pairs_of(const std::string& text) {
  fixture::Bytes pairs;
  fixture::encode_text(text, pairs);
  return pairs;
}

// Two cylinders: a directory with a document at cylinder 0, sector 8.
fixture::Floppy small_floppy() {
  fixture::Floppy floppy(2);
  floppy.set_entry(1, fixture::shift_jis("日記"), 0x0003);
  floppy.write_document(0x0003, pairs_of("今日は晴れ。\nRupo text, half-width.\n"));
  // An entry whose start has no document written to it: 0x0010 is 13 sectors of 256 bytes past the
  // first document's start.
  floppy.set_entry(2, "B", 0x0010);
  return floppy;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_fuzz_seeds CORPUS_FOLDER\n";
    return 64;
  }
  root = argv[1];
  fixture::Floppy floppy = small_floppy();
  write("d88_image", "2dd.d88", floppy.d88());
  write("d88_image", "old-table.d88", floppy.d88({0x10, 160, false, false}));
  write("d88_image", "1dd.d88", floppy.d88({0x40, 164, true, true}));
  // Damage goes to a second floppy, since the first is written again below in other formats and
  // must stay whole.
  fixture::Floppy damaged = small_floppy();
  damaged.set_status(0, 9, 0xB0);
  // record() gives a pointer that is used at once, so the sector must still be on the floppy: ask
  // before removing it.
  damaged.record(1, 3)->deleted = 0x10;
  damaged.remove_sector(1, 4);
  // This record holds 512 bytes, which is what length code 2 gives (128 << 2), beside sectors of
  // 256.
  damaged.add_record(1, {1, 0, 5, 2, fixture::Bytes(512, 0x41)});
  write("d88_image", "damaged.d88", damaged.d88());

  write("raw_image", "one-track.img", floppy.raw(1, 1));
  // The literal is in two parts because a hex escape takes every hex digit after it: "\x01abc"
  // would be a single escape, too large for a char. The seed is four bytes.
  write("raw_image", "short",
        std::string("\x01"
                    "abc",
                    4));

  write("libdsk_image", "hand.imd", fixture::Floppy(1).imd());
  // This floppy, with its two bad statuses, is also the source of the IMD, TeleDisk and LibDsk
  // seeds further down, so a change here reaches all of those.
  fixture::Floppy one_track(1);
  one_track.set_entry(1, "A", 0x0003);
  one_track.set_status(0, 2, 0xC0);
  one_track.set_status(0, 3, 0xB0);
  write("libdsk_image", "statuses.imd", one_track.imd());
  for (const char* type : {"imd", "ldbs", "edsk", "tele", "copyqm"}) {
    const std::filesystem::path path = root / "libdsk_image" / (std::string("libdsk.") + type);
    // LibDsk is given the path and writes the file itself, without passing through write(), so the
    // folder has to be made here.
    std::filesystem::create_directories(path.parent_path());
    std::string error;
    // A type that cannot be written is reported and passed over: the other seeds are still made
    // and the exit status stays 0.
    if (!fixture::Floppy(1).write_with_libdsk(path.string(), type, error)) std::cerr << type << ": " << error << "\n";
  }

  // The other tools' formats, each read here: as the fixtures' writers make them, and as LibDsk writes them.
  write("imd_image", "statuses.imd", one_track.imd());
  write("teledisk_image", "plain.td0", one_track.teledisk(false));
  write("teledisk_image", "advanced.td0", one_track.teledisk(true));
  // Pairs of target folder and LibDsk type, as the two names can differ: "edsk" goes to
  // cpcemu_image/libdsk.edsk. The "libdsk." name keeps each file apart from the fixtures' own
  // seeds in the same folder.
  for (const auto& [target, type] :
       std::initializer_list<std::pair<const char*, const char*>>{{"cpcemu_image", "edsk"},
                                                                  {"dsk_image", "dsk"},
                                                                  {"ldbs_image", "ldbs"},
                                                                  {"copyqm_image", "copyqm"},
                                                                  {"imd_image", "imd"},
                                                                  {"teledisk_image", "tele"}}) {
    const std::filesystem::path path = root / target / (std::string("libdsk.") + type);
    std::filesystem::create_directories(path.parent_path());
    std::string error;
    if (!one_track.write_with_libdsk(path.string(), type, error)) std::cerr << type << ": " << error << "\n";
  }
  // APRIDISK: its header, a sector kept whole and one of a repeated byte, a comment.
  std::string apridisk("ACT Apricot disk image\x1a\x04", 24);
  // The signature takes 24 bytes, and zeros fill the header up to 128, where the first record
  // starts.
  apridisk.resize(128, '\0');
  // Appends one record, a 16-byte header and then its data, so the order of the calls is the order
  // in the file. Numbers go low byte first: item 0xE31D0001 becomes 01 00 1D E3, and a data size
  // of 256 becomes 00 01 00 00. Bytes not set here stay zero.
  const auto apridisk_record = [&](std::uint32_t item, std::uint16_t compression, const std::string& data, int sector) {
    std::string record(16, '\0');
    for (int i = 0; i < 4; ++i) record[i] = static_cast<char>(item >> (8 * i));
    record[4] = static_cast<char>(compression);
    record[5] = static_cast<char>(compression >> 8);
    record[6] = 16;
    for (int i = 0; i < 4; ++i) record[8 + i] = static_cast<char>(data.size() >> (8 * i));
    record[13] = static_cast<char>(sector);
    apridisk += record + data;
  };
  apridisk_record(0xE31D0001, 0x9E90, std::string(256, 'a'), 1);
  // Three bytes stand for a whole sector: the count 00 01, low byte first, is 256, and E5 is the
  // byte repeated.
  apridisk_record(0xE31D0001, 0x3E5A, std::string("\x00\x01\xE5", 3), 2);
  // The text has 19 characters, so a length of 20 takes in the literal's closing zero.
  apridisk_record(0xE31D0002, 0x9E90, std::string("made for the fuzzer", 20), 0);
  write("apridisk_image", "two-sectors.dsk", apridisk);

  // Line ends of both kinds, an empty line, leading blanks, a 0x prefix and words after the code.
  write("code_table", "entries", std::string("abc 3021\r\n(株) 2D6A\n\n  x 0x2121 rest\n"));
  write("code_table", "signs", std::string("a +3A21\nb -1\nc 13A21\nd\n"));
  // 0x1A falls inside the second line's digits. The literal is split there, or the escape would
  // take in the "22".
  write("code_table", "end-of-file",
        std::string("a 2121\nb 21\x1a"
                    "22\n"));
  write("code_table", "long-line", std::string(300, 'y') + " 2121\n");

  // The first three bytes need an explicit length, because a literal holding zeros would otherwise
  // end at the first one.
  write("convert_run", "kanji", std::string("\x00\x01\x00", 3) + "\x21\x30\x22\x30\x78\x25");
  write("convert_run", "half-width", std::string("\x08\x00\x01", 3) + "\x42\xC1\x41\x85\xB1\xC1\x25\x23");
  write("convert_run", "table", std::string("\x00\x01\x01", 3) + std::string(200, '\x21'));

  fixture::Bytes walk = {1};
  const fixture::Bytes text = pairs_of("文書の一行\n");
  for (int i = 0; i < 40; ++i) walk.insert(walk.end(), text.begin(), text.end());
  write("document_walk", "text", walk);
  // Longer than the 514 zero bytes that mkfloppy counts as a document's end mark.
  write("document_walk", "zeros", fixture::Bytes(600, 0));

  write("image_formats", "2dd.d88", floppy.d88());
  write("image_formats", "one-track.img", floppy.raw(1, 1));
  write("image_formats", "two.cfi", floppy.cfi());
  write("image_formats", "packed.d88.gz", fixture::gzip(floppy.d88()));
  write("image_formats", "hand.imd", fixture::Floppy(1).imd());
  // This seed and the next have a format's opening bytes and then 40 bytes of filler, with no real
  // content behind them.
  write("image_formats", "flux.scp", std::string("SCP") + std::string(40, '\0'));
  write("image_formats", "squeezed", std::string("\x76\xff") + std::string(40, 'a'));

  fixture::Floppy retried = small_floppy();
  retried.set_status(0, 9, 0xB0);
  retried.record(1, 3)->deleted = 1;
  // One retry copy equals the sector it repeats; the next, 256 bytes of 0x55, is made without
  // regard to what its sector holds.
  retried.add_retry_copy(0, 8, retried.record(0, 8)->data);
  retried.add_retry_copy(1, 2, fixture::Bytes(256, 0x55));
  write("nfd_image", "r0.nfd", retried.nfd_r0());
  write("nfd_image", "r1.nfd", retried.nfd_r1());
  write("vfd_image", "disk.vfd", floppy.vfd());
  write("dcp_image", "disk.dcp", floppy.dcp());
  write("fdi_image", "one-side.fdi", floppy.fdi(1));
  write("fdi_image", "two-sides.fdi", floppy.fdi(2));

  fixture::Floppy one_cylinder(1);
  one_cylinder.set_entry(1, "A", 0x0003);
  // These options are built up from seed to seed. The first SCP is written before any damage is
  // set; the damage added after it stays for the second SCP and for the KryoFlux stream below.
  fixture::FluxOptions flux_options;
  flux_options.revolutions = 2;
  flux_options.jitter_ns = 100;
  write("scp_image", "two-revolutions.scp", fixture::scp(one_cylinder, flux_options));
  flux_options.damage[{0, 3}] = fixture::SectorDamage::data_crc;
  flux_options.damage[{0, 5}] = fixture::SectorDamage::no_data;
  write("scp_image", "damaged.scp", fixture::scp(one_cylinder, flux_options, false));
  {
    // Two cylinders, each on the track after its own: the sectors go where their IDs say.
    fixture::FluxOptions one_off;
    one_off.revolutions = 1;
    one_off.cylinder_offset = 1;
    write("scp_image", "written-one-cylinder-off.scp", fixture::scp(small_floppy(), one_off));
  }
  write("hfe_image", "v1.hfe", fixture::hfe(one_cylinder, 1));
  write("hfe_image", "v3.hfe", fixture::hfe(one_cylinder, 3));
  {
    fixture::Bytes stream = {0};
    // The streams are keyed by cylinder, and [0] is the first. It is copied, as the set lasts only
    // for this statement.
    const fixture::Bytes track = fixture::kryoflux(one_cylinder, flux_options)[0];
    stream.insert(stream.end(), track.begin(), track.end());
    write("kryoflux_stream", "track00.0.raw", stream);
  }
  {
    // One revolution's flux of the track's first sectors, as 16-bit intervals of 25 ns.
    const fixture::TrackFlux flux = fixture::track_flux(one_cylinder, 0, fixture::FluxOptions{});
    fixture::Bytes intervals;
    // At most 6000 intervals, or 12000 bytes. Each is stored high byte first: 4000 ns is 160
    // ticks, written 00 A0.
    for (std::size_t i = 0; i < flux.revolutions[0].size() && i < 6000; ++i) {
      const auto ticks = static_cast<std::uint16_t>(flux.revolutions[0][i] / 25);
      intervals.push_back(static_cast<std::uint8_t>(ticks >> 8));
      intervals.push_back(static_cast<std::uint8_t>(ticks));
    }
    write("mfm_decoder", "sectors", intervals);
  }

  {
    // A board's whole conversation while three cylinders are read, and one read's flux stream.
    fixture::FluxOptions flux;
    flux.jitter_ns = 80;
    fixture::SimulatedBoard board(fixture::Floppy(3), flux, {});
    fixture::Bytes replies;
    // Sends one command and adds the board's answer to replies, so the seed keeps the order of the
    // calls. A command's second byte is its whole length: {6, 4, 0, 1} has four bytes.
    auto ask = [&](const fixture::Bytes& command) {
      const auto answer = board.take(command.data(), command.size());
      replies.insert(replies.end(), answer.bytes.begin(), answer.bytes.end());
      return answer.bytes;
    };
    ask({0, 3, 0});
    ask({14, 3, 1});
    ask({12, 3, 0});
    ask({6, 4, 0, 1});
    for (std::uint8_t cylinder = 0; cylinder < 3; ++cylinder) {
      ask({2, 3, cylinder});
      ask({20, 3, 26});
      ask({3, 3, 0});
      const fixture::Bytes read = ask({7, 8, 0, 0, 0, 0, 4, 0});
      // The answer's first two bytes are left out of this seed but stay in replies. One cylinder's
      // stream is enough here.
      if (cylinder == 0) write("board_stream", "three-turns", fixture::Bytes(read.begin() + 2, read.end()));
      ask({9, 2});
    }
    ask({6, 4, 0, 0});
    ask({13, 2});
    write("board_replies", "three-cylinders", replies);
  }

  write("index_rows", "two disks",
        std::string(R"({"version": 1, "disks": [{"page": "a", "source": "a.scp", "identity": "sha256:0",
 "state": "damaged", "why": "", "notice": "", "documents": [{"number": 1, "name": "日記", "whole": false}],
 "sectors": ")") +
            std::string(77 * 16, 'D') + R"(", "share_read_well": 0.9},
 {"page": "b", "source": "b.d88", "identity": "x", "state": "not read", "share_read_well": -1}]})");
  // Rows planted to lead a link or a terminal elsewhere, members of no row, and nesting at the depth's bound.
  write("index_rows", "planted rows",
        R"({"disks": [{"page": "javascript:alert(1)//", "source": "", "identity": "", "state": "whole"},
 {"page": "../../etc/passwd#", "source": "", "identity": "", "state": "whole"}, 7, [1, 2],
 {"page": "ok", "source": "\u001b]0;t\u0007", "identity": "", "state": "whole", "notice": "\u001b[2J",
  "extra": {"a": [[1]]}, "documents": [3, {"number": 1, "name": "x", "whole": true, "more": {}}]}],
 "version": 1, "other": [[[[[[1]]]]]]})");
  write("index_rows", "too deep", R"({"version": 1, "disks": [[[[[[[[[[]]]]]]]]]]})");
  // Spliced in wherever a record below has an options object, so one edit changes both seeds.
  const std::string options = R"({"encoding": "shift_jis", "newline": "crlf", "table": {"path": "MOJITAB.FIL",
 "sha256": null}, "damage": "mark", "rebuild": true})";
  // Document 1 has two files, one from each run. Status 176 is 0xB0, as set on the damaged
  // floppies above.
  write("folder_record", "two runs",
        R"({"record_version": 1, "program": "rupotxt 1.1.0", "identity": "sha256:ab", "source": {"path": "a.d88",
 "format": "D88"}, "options": )" +
            options + R"(, "documents": [
  {"number": 1, "name": "日記", "name_bytes": "93FA8B4C", "file": "日記.TXT", "bytes": 6, "lines": 1, "damage": [
  {"cylinder": 0, "sector": 15, "status": 176}
], "rebuilt_sectors": [
]}
], "files": [
  {"file": "日記.TXT", "number": 1, "name": "日記", "name_bytes": "93FA8B4C", "bytes": 6, "lines": 1, "sha256": null,
 "encoding": "shift_jis", "run": 1, "options": )" +
            options + R"(},
  {"file": "日記~2.TXT", "number": 1, "name": "日記", "name_bytes": "93FA8B4C", "bytes": 8, "lines": 1, "sha256": "00",
 "encoding": "utf-8", "run": 2, "options": )" +
            options + R"(}
], "runs": [
  {"run": 1, "program": "rupotxt", "date": "2026-01-01", "options": )" +
            options + R"(},
  {"run": 2, "program": "rupotxt", "date": "2026-01-02", "options": )" +
            options + R"(, "only": [1], "names": ["日記"]}
], "date": "2026-01-02"}
)");
  write("folder_record", "one export",
        R"({"record_version": 1, "program": "rupotxt", "identity": "x", "options": )" + options +
            R"(, "documents": [{"number": 2, "name": "B", "name_bytes": "42", "file": "B.TXT", "bytes": 0,
 "lines": 0}], "date": "2025-05-05"})");
  // After 4096 open brackets a quoted string starts, holds an escaped quote and is never closed,
  // so the 64 braces at the end lie inside it.
  write("folder_record", "brackets", std::string(4096, '[') + "\"\\\"[{" + std::string(64, '{'));
  write("file_text", "lines",
        std::string("\x01", 1) + fixture::shift_jis("日記\nｱｲ") + "\n" + std::string("\x88\0\x9F\n", 4));
  // In Shift_JIS 0x88 leads a two-byte character whose second byte is 0x40 or more. Here it meets
  // a newline, then 0x30, then the end of the input.
  write("file_text", "odd bytes", std::string("\x00\x88\n\x80\xA0\xFD\x85\x40\x88\x30\x88", 11));
  write("terminal_text", "kanji", fixture::shift_jis("日記と文書"));
  write("terminal_text", "sequences",
        std::string("\x1b[2J\x1b[>5l\x1b[31mA\x1b[37m\x1b]2;t\a\x1b[s\x1b[u\x9b"
                    "2J"));
  // Eleven bytes are spelled out; the twelfth is the literal's closing zero, which follows the
  // lead byte 0x81.
  write("terminal_text", "controls", std::string("\0\x01\r\n\b\t\x7f\x80\xfd\xff\x81", 12));

  write("export_naming", "kanji", "\x01" + fixture::shift_jis("日記"));
  write("export_naming", "hidden", std::string("\x09."));
  write("export_naming", "controls", std::string("\x05\x1b]2;x\a\n"));
  // Just the leading byte that the other naming seeds also have, with no name after it.
  write("export_naming", "empty", std::string("\x02"));

  write("command_line", "export", std::string("--export\0out\0--encoding\0utf-8\0--newline\0lf\0a.d88\0b.imd", 49));
  write("command_line", "list", std::string("--list\0--json\0disk.d88", 23));
  // Zeros part the arguments, so this line opens with two empty ones. The "--" comes before a name
  // that starts with a dash.
  write("command_line", "dialogue", std::string("\0\0disk.img\0--\0-x.img", 21));
  write("command_line", "wrong", std::string("--table\0t\0--bogus", 18));

  write("typed_lines", "kanji", "\x40" + std::string("日記テスト.txt"));
  // The leading byte is a literal of its own, since "\x05ab" would be read as one escape.
  write("typed_lines", "cut", "\x05" + std::string("ab日記"));
  // 0xFF occurs nowhere in UTF-8 and 0xC3 lacks its second byte; the four bytes from 0xF0 form a
  // whole character.
  write("typed_lines", "invalid", "\x7f" + std::string("\xff\xc3(\xf0\x9f\x98\x80 -12abc"));
  return 0;
}
