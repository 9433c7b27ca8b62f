// How fast the conversion runs: one sector's runs, a whole disk's walk,
// and the export of a box of 200 full disks.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "batch/faces.h"
#include "convert/text_run.h"
#include "images/d88_image.h"
#include "images/flux/mfm_decoder.h"
#include "images/image_formats.h"
#include "images/unit_disk_bios.h"
#include "posix/host_console.h"
#include "posix/host_files.h"
#include "posix/host_folders.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_console.h"
#include "tests/fakes/fake_files.h"
#include "tests/support/host_disks.h"
#include "tests/support/kryoflux_set.h"
#include "tests/support/table_converter.h"
#include "tests/support/temp_dir.h"
#include "tools/floppy_builder.h"
#include "tools/flux_writer.h"

namespace {

std::vector<std::uint8_t> sector_of_kanji() {
  std::vector<std::uint8_t> sector;
  for (int i = 0; i < 128; ++i) {
    sector.push_back(static_cast<std::uint8_t>(0x21 + i % 90));
    sector.push_back(static_cast<std::uint8_t>(0x30 + i % 40));
  }
  return sector;
}

// A code table file of 256 lines whose codes (row 7Fh, in hexadecimal as the table reads them) no
// character of the benchmarks' text has: the slowest table for a lookup that scans.
std::deque<platform::ScriptedRead> code_table_lines(bool full) {
  std::deque<platform::ScriptedRead> table;
  if (full) {
    for (int i = 0; i < 256; ++i) {
      char line[32];
      std::snprintf(line, sizeof line, "abc %04X\n", 0x7F00 + i);
      table.push_back({line});
    }
  }
  table.push_back({"", true});
  return table;
}

// What a run pays once before its first line: the table loaded, every pair decided.
void BM_FirstRunOfTheProgram(benchmark::State& state) {
  const std::deque<platform::ScriptedRead> table = code_table_lines(state.range(0) != 0);
  const std::uint8_t pair[2] = {0x21, 0x30};
  for (auto _ : state) {
    testing_support::TableConverter fresh(table);
    benchmark::DoNotOptimize(fresh.converter.convert_run(pair, 2));
  }
  state.SetLabel(state.range(0) != 0 ? "256-entry table" : "empty table");
}
BENCHMARK(BM_FirstRunOfTheProgram)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A full sector of two-byte characters, converted as the walk does: run after run.
void BM_ConvertRunFullSector(benchmark::State& state) {
  const bool full_table = state.range(0) != 0;
  testing_support::TableConverter converted(code_table_lines(full_table));
  const std::vector<std::uint8_t> sector = sector_of_kanji();
  for (auto _ : state) {
    for (int offset = 0; offset < 256;) {
      const char* result =
          converted.converter.convert_run(sector.data() + offset, static_cast<std::int16_t>(256 - offset));
      offset += convert::consumed_count(result);
    }
    benchmark::DoNotOptimize(converted.line->bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 256);
  state.SetLabel(full_table ? "256-entry table" : "empty table");
}
BENCHMARK(BM_ConvertRunFullSector)->Arg(0)->Arg(1);

// A disk whose one document runs from cylinder 0, sector 8 to the end of cylinder 76.
fixture::Floppy full_disk_one_document() {
  fixture::Floppy floppy;
  floppy.set_entry(1, "WHOLE", 0x0003);
  fixture::Bytes text;
  const fixture::Bytes line = [] {
    fixture::Bytes pairs;
    fixture::encode_text("これは全部のシリンダを埋める長い文書の一行です。\n", pairs);
    return pairs;
  }();
  while (text.size() + line.size() <= (77 * 16 - 7) * 256u) text.insert(text.end(), line.begin(), line.end());
  floppy.write_document(0x0003, text);
  return floppy;
}

struct CountingWriter final : platform::TextWriter {
  void write_string(const char* text) override { bytes += std::strlen(text); }
  void flush() override {}
  bool failed() const override { return false; }
  bool close() override { return true; }
  std::size_t bytes = 0;
};

void BM_WalkWholeDisk(benchmark::State& state) {
  const bool full_table = state.range(0) != 0;
  std::string reason;
  auto image = images::D88Image::open(full_disk_one_document().d88(), reason);
  images::UnitDiskBios bios;
  bios.attach(0, image.get());
  platform::FakeConsole console;
  platform::FakeClock clock;
  platform::FakeFileSystem files;
  files.add_file("MOJITAB.FIL", code_table_lines(full_table));
  platform::FakeErrorReport errors;
  platform::FakeTermination termination;
  platform::Platform host{bios, console, clock, files, errors, termination};
  driver::Program program(host);
  std::size_t written = 0;
  state.SetLabel(full_table ? "256-entry table" : "empty table");
  for (auto _ : state) {
    CountingWriter output;
    program.walk.convert_document(output, 1);
    written = output.bytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 77 * 16 * 256);
  state.counters["sectors"] = program.walk.last_report().sectors_read;
  state.counters["text_bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_WalkWholeDisk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A full disk of 21 documents.
fixture::Floppy full_disk_of_documents() {
  fixture::Floppy floppy;
  const int sectors_per_document = (77 * 16 - 7) / 21;  // from cylinder 0, sector 8 on
  fixture::Bytes line;
  fixture::encode_text("文書の一行、半角の text も少し。\n", line);
  for (int document = 1; document <= 21; ++document) {
    const auto start = static_cast<std::uint16_t>(3 + (document - 1) * sectors_per_document);
    floppy.set_entry(document, std::string("DOC").append(std::to_string(document)), start);
    fixture::Bytes text;
    while (text.size() + line.size() + 514 <= static_cast<std::size_t>(sectors_per_document) * 256) {
      text.insert(text.end(), line.begin(), line.end());
    }
    floppy.write_document(start, text);
  }
  return floppy;
}

// Exports the disks as the archivist would, with the report on /dev/null: it is not what is measured.
void export_disks(benchmark::State& state, const testing_support::TempDir& dir, const std::vector<std::string>& disks) {
  dir.write("MOJITAB.FIL", "");
  std::fflush(stderr);
  const int saved_stderr = dup(STDERR_FILENO);
  const int null_device = open("/dev/null", O_WRONLY);
  dup2(null_device, STDERR_FILENO);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(dir.file("out"));
    state.ResumeTiming();
    images::UnitDiskBios bios;
    platform::FakeConsole console;
    platform::FakeClock clock;
    posix::HostFileSystem files;
    platform::CodeTableSource table(files, dir.file("MOJITAB.FIL"));
    platform::FakeErrorReport errors;
    platform::FakeTermination termination;
    platform::Platform host{bios, console, clock, files, errors, termination};
    driver::Program program(host, &table);
    platform::FoldersOpenedBy folders{posix::open_or_make_folder, posix::open_existing_folder};
    testing_support::HostDisks opener;
    posix::StreamSink out(stdout);
    posix::StreamSink err(stderr);
    batch::BatchRun run(program, bios, {opener, folders, out, err, clock});
    batch::ExportOptions options;
    options.directory = dir.file("out");
    const batch::StreamText text;
    benchmark::DoNotOptimize(batch::export_documents({run, text, text}, disks, options));
  }
  std::fflush(stderr);
  dup2(saved_stderr, STDERR_FILENO);
  close(saved_stderr);
  close(null_device);
}

// A box of 200 disks in one format: D88, raw, or ImageDisk as LibDsk writes it (read by the program itself, it
// is to cost no more than 1.2 times the raw box).
void BM_ExportBoxOf200Disks(benchmark::State& state) {
  testing_support::TempDir dir;
  const fixture::Floppy floppy = full_disk_of_documents();
  const char* extension[] = {".d88", ".img", ".imd"};
  const int format = static_cast<int>(state.range(0));
  fixture::Bytes image = format == 0 ? floppy.d88() : floppy.raw();
  if (format == 2) {
    std::string error;
    if (!floppy.write_with_libdsk(dir.file("written.imd"), "imd", error)) state.SkipWithError(error.c_str());
    const std::string written = dir.read("written.imd");
    image.assign(written.begin(), written.end());
  }
  std::vector<std::string> disks;
  for (int i = 0; i < 200; ++i) {
    const std::string name = "box" + std::to_string(i) + extension[format];
    disks.push_back(dir.file(name));
    dir.write(name, std::string(image.begin(), image.end()));
  }
  export_disks(state, dir, disks);
  state.SetLabel(std::string(extension[format] + 1));
  state.counters["disks"] = 200;
  state.counters["documents"] = 200 * 21;
}
BENCHMARK(BM_ExportBoxOf200Disks)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

// A whole floppy of flux, 77 tracks of 3 revolutions as Greaseweazle captures them, decoded in-process.
void BM_DecodeScpOfAWholeFloppy(benchmark::State& state) {
  fixture::FluxOptions options;
  options.jitter_ns = 120;
  const fixture::Bytes scp = fixture::scp(full_disk_of_documents(), options);
  for (auto _ : state) {
    std::string reason;
    std::string note;
    auto floppy = images::open_image(scp, images::ImageReaders{}, reason, note);
    benchmark::DoNotOptimize(floppy.get());
  }
  state.counters["cells"] = 77.0 * 3 * 100000;
  state.counters["cells_per_second"] =
      benchmark::Counter(77.0 * 3 * 100000 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeScpOfAWholeFloppy)->Unit(benchmark::kMillisecond);

// The flux of one track of a floppy's cylinder 1 with every sector damaged, so that every clock is tried and every
// sector's copies are voted on (the worst a track costs): 0 noise in every sector's middle on every turn, 1 heavy
// interval jitter, 2 a thousand spurious pulses a turn, 3 twenty-five dropouts a turn.
std::vector<images::flux::Revolution> damaged_track(int kind) {
  fixture::FluxOptions options;
  if (kind == 0) {
    for (int record = 1; record <= 16; ++record) options.damage[{1, record}] = fixture::SectorDamage::weak;
  }
  if (kind == 1) options.jitter_ns = 350;
  if (kind == 2) options.spurious_pulses = 1000;
  if (kind == 3) options.dropouts = 25;
  return fixture::revolutions_of(fixture::track_flux(full_disk_of_documents(), 1, options));
}

void BM_DecodeDamagedTrack(benchmark::State& state) {
  const std::vector<images::flux::Revolution> turns = damaged_track(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    images::SectorImage decoded;
    double cell_ns = 0;
    benchmark::DoNotOptimize(images::flux::decode_flux_track(turns, 1, 0, decoded, cell_ns).good_sectors);
  }
}
BENCHMARK(BM_DecodeDamagedTrack)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// A whole floppy of worn flux: jitter, dropouts and spurious pulses on every track, a few sectors noise.
void BM_DecodeScpOfADamagedFloppy(benchmark::State& state) {
  fixture::FluxOptions options;
  options.jitter_ns = 250;
  options.dropouts = 10;
  options.spurious_pulses = 300;
  for (int cylinder = 0; cylinder < 77; cylinder += 5) options.damage[{cylinder, 3}] = fixture::SectorDamage::weak;
  const fixture::Bytes scp = fixture::scp(full_disk_of_documents(), options);
  for (auto _ : state) {
    std::string reason;
    std::string note;
    auto floppy = images::open_image(scp, images::ImageReaders{}, reason, note);
    benchmark::DoNotOptimize(floppy.get());
  }
}
BENCHMARK(BM_DecodeScpOfADamagedFloppy)->Unit(benchmark::kMillisecond);

// Files that promise far more work than they hold: the work must follow the bytes (the goal: 2 s a megabyte at
// most, for any file of at most 64 MB).
//   0: an SCP of 70 KB whose 168 tracks and 255 turns all give one turn's flux;
//   1: a KryoFlux stream of 64 MB of the shortest flux code, an index every 50,000 bytes;
//   2: the same stream without an index;
//   3: an SCP of one track of 64 MB, one turn of 32 million intervals.
fixture::Bytes hostile_flux_file(int kind) {
  if (kind == 0) return fixture::scp_of_shared_flux(full_disk_of_documents());
  constexpr std::size_t size = 64u * 1024 * 1024 - 64;
  fixture::Bytes file;
  if (kind == 3) {
    file = fixture::scp(fixture::Floppy(1), fixture::FluxOptions{});
    const std::size_t track_at = file[0x10] | file[0x11] << 8 | file[0x12] << 16;
    const std::uint32_t count = static_cast<std::uint32_t>((size - file.size()) / 2);
    for (int i = 0; i < 4; ++i) file[track_at + 8 + i] = static_cast<std::uint8_t>(count >> (8 * i));
    for (int i = 0; i < 4; ++i)
      file[track_at + 12 + i] = static_cast<std::uint8_t>((file.size() - track_at) >> (8 * i));
    file.resize(size, 0x01);
    return file;
  }
  file = {0x0D, 4, 8, 0, 's', 'c', 'k', '=', '2', '4', 'e', '6'};
  std::uint32_t position = 0;
  while (file.size() + 50000 + 16 < size) {
    file.insert(file.end(), 50000, 0x30);
    position += 50000;
    if (kind == 1) {
      file.insert(file.end(), {0x0D, 2, 12, 0});
      for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(position >> (8 * i)));
      file.insert(file.end(), 8, 0);
    }
  }
  return file;
}

void BM_HostileFluxFiles(benchmark::State& state) {
  const fixture::Bytes file = hostile_flux_file(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::string reason;
    std::string note;
    std::unique_ptr<images::FloppyUnit> floppy;
    if (state.range(0) == 1 || state.range(0) == 2) {
      floppy = images::flux::open_kryoflux(testing_support::kryoflux_members({{{0, 0}, file}}), reason, note);
    } else {
      floppy = images::open_image(file, images::ImageReaders{}, reason, note);
    }
    benchmark::DoNotOptimize(floppy.get());
  }
  const double megabytes = static_cast<double>(file.size()) / (1024 * 1024);
  state.counters["MB"] = megabytes;
  state.counters["s_per_MB"] = benchmark::Counter(megabytes * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HostileFluxFiles)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
