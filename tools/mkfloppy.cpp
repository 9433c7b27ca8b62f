// Builds a Rupo document floppy image from a readable description.
// usage: mkfloppy DOCUMENTS.txt IMAGE.d88|IMAGE.img|IMAGE.scp|FOLDER/ [--damage C/R:KIND]...
//
// The description is UTF-8 text. "=== N NAME" begins document N (1 to 21),
// NAME being the rest of the line, blanks and all; the lines that follow,
// up to the next "===", are its text. Lines starting with "#" before the
// first document are comments. Documents are stored one after another from
// cylinder 0, sector 8, each followed by its end mark. An .scp is the
// flux of a drive reading the floppy, three turns a track, with the sectors
// --damage names damaged on every turn (KIND as for gwsim: data_crc, weak,
// no_id, no_data, id_crc). A FOLDER/ gets the same flux as a KryoFlux set:
// a stream file for each cylinder of head 0.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/floppy_builder.h"
#include "tools/flux_writer.h"

int main(int argc, char** argv) {
  fixture::FluxOptions flux;
  flux.jitter_ns = 120;
  for (int i = 3; i < argc; i += 2) {
    int cylinder = 0, record = 0;
    std::string kind;
    if (std::string(argv[i]) != "--damage" || i + 1 == argc ||
        !fixture::parse_sector(argv[i + 1], cylinder, record, kind)) {
      argc = 0;
      break;
    }
    flux.damage[{cylinder, record}] = fixture::damage_of(kind);
  }
  if (argc < 3) {
    std::cerr << "usage: mkfloppy DOCUMENTS.txt IMAGE.d88|IMAGE.img|IMAGE.scp|FOLDER/ [--damage C/R:KIND]...\n";
    return 64;
  }
  std::ifstream input(argv[1]);
  if (!input) {
    std::cerr << "mkfloppy: " << argv[1] << ": cannot open\n";
    return 66;
  }
  fixture::Floppy floppy;
  std::uint16_t next_start = 3;  // cylinder 0, sector 8: just after the directory
  int document = 0;
  std::string name;
  std::string text;
  auto store = [&]() -> bool {
    if (document == 0) return true;
    fixture::Bytes pairs;
    std::string name_bytes;
    if (!fixture::encode_text(text, pairs)) {
      std::cerr << "mkfloppy: document " << document << ": text has no Shift_JIS form\n";
      return false;
    }
    name_bytes = fixture::shift_jis(name);
    if (name_bytes.size() > 8) {
      std::cerr << "mkfloppy: document " << document << ": name longer than 8 bytes\n";
      return false;
    }
    floppy.set_entry(document, name_bytes, next_start);
    floppy.write_document(next_start, pairs);
    // The zero sectors after the text hold the end mark: 514 zero bytes.
    next_start = static_cast<std::uint16_t>(next_start + (pairs.size() + 514 + 255) / 256);
    return true;
  };
  std::string line;
  while (std::getline(input, line)) {
    if (line.rfind("=== ", 0) == 0) {
      if (!store()) return 65;
      std::size_t name_at = 0;
      document = std::stoi(line.substr(4), &name_at);
      name = line.substr(4 + name_at + 1 <= line.size() ? 4 + name_at + 1 : line.size());
      text.clear();
      if (document < 1 || document > 21) {
        std::cerr << "mkfloppy: document numbers go from 1 to 21\n";
        return 65;
      }
    } else if (document != 0) {
      text += line + "\n";
    }
  }
  if (!store()) return 65;

  const std::string output = argv[2];
  // A folder: the floppy as a KryoFlux set, a stream file for each cylinder of head 0.
  if (!output.empty() && output.back() == '/') {
    std::error_code error;
    std::filesystem::create_directories(output, error);
    for (const auto& [cylinder, bytes] : fixture::kryoflux(floppy, flux)) {
      char name[32];
      std::snprintf(name, sizeof name, "track%02d.0.raw", cylinder);
      std::ofstream stream(output + name, std::ios::binary);
      stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!stream) return 73;
    }
    return 0;
  }
  const std::string extension = output.size() > 4 ? output.substr(output.size() - 4) : "";
  const fixture::Bytes image = extension == ".img"   ? floppy.raw()
                               : extension == ".scp" ? fixture::scp(floppy, flux)
                                                     : floppy.d88();
  std::ofstream file(output, std::ios::binary);
  file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  return file ? 0 : 73;
}
