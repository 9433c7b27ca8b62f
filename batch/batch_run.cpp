/*
 * Gives the batch faces their wording, their lines on standard error, and the walks that tell
 * which document crosses which sector. The error lines share one flag: progress() sets it and
 * stays on its row, and report() wipes that row and clears it. A disk's work runs inside
 * survived(), which turns a standard exception into a reported line and makes the session let go
 * of the floppy. documents_needs() runs the same sector marking over a half-read floppy, with a
 * disk access, directory and walk of its own.
 */
#include "batch/batch_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "batch/batch_parts.h"
#include "batch/json_writer.h"
#include "images/floppy_geometry.h"
#include "platform/bios_status.h"
#include "platform/exit_status.h"
#include "report/diagnosis.h"

namespace batch {

// The image readers and the system know where the directory lies each in its own room: they must agree.
static_assert(images::geometry::first_directory_sector == layout::first_directory_sector &&
              images::geometry::directory_sectors == layout::directory_sectors);

// "1 line", "2 lines": a count and its noun.
std::string counted(long count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

namespace {

std::string sector_damage_text(int cylinder, int sector, int status) {
  char text[80];
  std::snprintf(text, sizeof text, "cylinder %d sector %d (%s, %02Xh)", cylinder, sector,
                bios_status::meaning(static_cast<std::uint8_t>(status)), status);
  return text;
}

}  // namespace

std::string damage_text(const layout::WalkReport& walk) {
  return "damaged at " + sector_damage_text(walk.failed_cylinder, walk.failed_sector, walk.failed_status);
}

// With damaged_count at 0 the words end after "damaged at ", so this is for walks that went past
// at least one sector.
std::string every_damage_text(const layout::WalkReport& walk) {
  std::string text = "damaged at ";
  for (int i = 0; i < walk.damaged_count; ++i) {
    const layout::DamagedSector& at = walk.damaged[i];
    text += (i > 0 ? ", " : "") + sector_damage_text(at.cylinder, at.sector, at.status);
  }
  return text;
}

std::string no_document_words() { return report::page_words({report::FindingKind::no_document, {}, {}, ""}); }

std::string hex_of(const char* bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string hex;
  // Read as unsigned, a byte such as 82h gives the indexes 8 and 2; as a signed char its shift
  // could come out negative.
  for (const auto* p = reinterpret_cast<const unsigned char*>(bytes); *p != 0; ++p) {
    hex += digits[*p >> 4];
    hex += digits[*p & 0x0F];
  }
  return hex;
}

std::string StreamText::name(const char* system_name) const {
  return encoding::inert_system_text(system_name, std::strlen(system_name), codeset);
}

std::string StreamText::path(const std::string& host_path) const {
  return terminal ? encoding::inert_host_text(host_path, codeset) : encoding::host_path_to_utf8(host_path, file_names);
}

// Wipe, line and newline go out in one emit. An empty line over a progress line just wipes it and
// moves down a row, which is how put_progress_away() works.
void BatchRun::report(const std::string& line) {
  std::string text = progress_shown_ ? "\r\x1b[K" : "";
  text.append(line).append("\n");
  progress_shown_ = false;
  host_.err.emit(text.data(), text.size());
}

void BatchRun::progress(const std::string& line) {
  // Erasing first keeps a shorter line from leaving the tail of a longer one.
  std::string text = "\r\x1b[K";
  text.append(line);
  host_.err.emit(text.data(), text.size());
  progress_shown_ = true;
}

std::unique_ptr<images::FloppyUnit> open_and_report(images::DiskOpener& disks, const std::string& disk,
                                                    const SaidTo& said_to, std::string* why) {
  std::string reason;
  std::string note;
  auto floppy = disks.open(disk, reason, note);
  // A disk that opened may still have a note to pass on; one that did not has its reason, and only
  // then is *why written.
  const std::string said = floppy ? note : reason;
  if (!floppy && why != nullptr) *why = reason;
  if (!said.empty()) {
    // A note of several reads names them: paths, shown as paths are.
    const std::string line = "rupotxt: " + said_to.text.path(disk) + ": " + said_to.text.path(said) + "\n";
    // Goes straight to the sink, past report(), so a progress line must already be put away, as
    // BatchRun::insert does.
    said_to.sink.emit(line.data(), line.size());
  }
  return floppy;
}

bool BatchRun::survived(const std::string& disk, const StreamText& err, const std::function<void()>& work) {
  std::string why;
  try {
    work();
    session_.in_unit = nullptr;  // its face is done with it, and it is gone
    return true;
  } catch (const std::bad_alloc&) {
    // bad_alloc is a std::exception too, so it is caught first to get its own words.
    why = "not enough memory to read it";
  } catch (const std::exception& error) {
    why = error.what();
  }
  // The disk's floppy went with the unwinding: no unit may point to it.
  session_.forget();
  report("rupotxt: " + err.path(disk) + ": " + why + "; left out, the other disks go on");
  return false;
}

bool BatchRun::insert(const std::string& disk, std::unique_ptr<images::FloppyUnit>& floppy, const StreamText& err) {
  put_progress_away();
  return session_.insert(disk, floppy, err, host_.err);
}

// The start is judged only when the name is empty and read_start gave 0, so an unnamed entry that
// starts elsewhere, or whose start does not read, still counts as a document.
bool is_empty_slot(layout::Directory& directory, layout::DocumentWalk& walk, int document) {
  layout::WalkPosition start;
  return directory.name(document)[0] == 0 && walk.read_start(document, start) == 0 &&
         layout::starts_on_directory(start);
}

// Both tables are added to and never cleared here, so the caller passes them zeroed. If documents
// 2 and 5 cross one sector, owner keeps 2 and crossing gets bits 1 and 4, which is 12h.
void mark_walked_sectors(layout::Directory& directory, layout::DocumentWalk& walk,
                         int (&owner)[layout::last_cylinder + 1][layout::sectors_per_track],
                         SectorDocuments* crossing) {
  for (int document = 1; document <= driver::menu_entries; ++document) {
    if (is_empty_slot(directory, walk, document)) continue;
    DiscardingWriter discard;
    walk.convert_document(discard, document, layout::DamagePolicy::mark);
    const layout::WalkReport& report = walk.last_report();
    for (int i = 0; i < report.visited_count; ++i) {
      const layout::WalkPosition& at = report.visited[i];
      if (at.cylinder > layout::last_cylinder) continue;
      if (owner[at.cylinder][at.sector - 1] == 0) owner[at.cylinder][at.sector - 1] = document;
      if (crossing != nullptr) (*crossing)[at.cylinder][at.sector - 1] |= std::uint32_t{1} << (document - 1);
    }
  }
}

images::DocumentNeeds documents_needs(driver::Program& program, images::FloppyUnit& read_so_far) {
  // A system of its own over what is read so far: the run's own stays as it is, the converter aside, which
  // nothing uses while a disk is read.
  images::UnitDiskBios bios;
  bios.attach(0, &read_so_far);
  disk::DiskAccess disk(bios);
  disk.device_code = disk::first_floppy_device;
  layout::Directory directory(disk);
  layout::DocumentWalk walk(disk, program.converter);
  images::DocumentNeeds needs;
  if (directory.load_directory() != 0) return needs;
  needs.known = true;
  // The walks only count: no code table is read for them, and the run's is left as it was.
  struct TableAsItWas {
    bool& loaded;
    // Members are initialised in order of declaration, so this copies the flag once loaded is
    // bound and before it is set to true below; the destructor restores it on every way out, an
    // exception included.
    const bool was = loaded;
    ~TableAsItWas() { loaded = was; }
  } table{program.code_table.loaded};
  program.code_table.loaded = true;
  batch::mark_walked_sectors(directory, walk, needs.document);
  for (int document = 1; document <= driver::menu_entries; ++document) {
    const char* name = directory.name(document);
    needs.names[document] = encoding::cp932_text_to_utf8(name, std::strlen(name));
  }
  return needs;
}

}  // namespace batch
