#include "batch/faces.h"

#include <cstdio>
#include <cstring>

#include "batch/batch_parts.h"
#include "batch/export_file.h"
#include "batch/json_writer.h"
#include "encoding/cp932.h"
#include "platform/exit_status.h"

namespace batch {

namespace {

// How a list is given: as JSON or lines, each disk under its name when named.
struct Listing {
  const FaceContext& face;
  bool json;
  bool named;
};

// One disk's list into text.
int list_one(const Listing& listing, const std::string& disk, std::string& text) {
  BatchRun& run = listing.face.run;
  DiskSession& session = run.session();
  driver::Program& program = session.program();
  const bool json = listing.json;
  const bool named = listing.named;
  const StreamText& out = listing.face.out;
  const StreamText& err = listing.face.err;
  std::unique_ptr<images::FloppyUnit> floppy;
  if (!run.insert(disk, floppy, err)) return session.not_inserted();
  if (!session.read_directory(disk, err)) return session.directory_failure(*floppy);
  // Counting sectors needs no table: a replacement never empties a line, so the end mark stays where it is.
  program.code_table_loader.do_without_table();
  int status = session.partial_directory ? exit_status::data_error : exit_status::success;
  int documents = 0;
  std::vector<std::string> entries;  // in JSON, one object a document
  if (!json && named) text += out.path(disk) + ":\n";
  for (int document = 1; document <= driver::menu_entries; ++document) {
    const char* name = program.directory.name(document);
    JsonObject entry;
    entry.add("number", document);
    if (session.is_empty_slot(document)) {
      if (json) {
        entries.push_back(entry.add("empty", true).text());
      } else {
        char line[16];
        std::snprintf(line, sizeof line, "%2d\t\tempty\n", document);
        text += line;
      }
      continue;
    }
    ++documents;
    // Walked as --export walks it, to its end past any damage: its size is that of its file.
    ExportFile file(Encoding::shift_jis, Newline::crlf);
    program.walk.convert_document(file, document, layout::DamagePolicy::mark);
    file.close();
    const layout::WalkReport& walk = program.walk.last_report();
    const int sectors = walk.sectors_read + walk.sectors_marked + walk.sectors_salvaged;
    const auto bytes = static_cast<long>(file.content().size());
    if (walk.read_failed) status = exit_status::data_error;
    if (json) {
      entry.add("name", encoding::cp932_text_to_utf8(name, std::strlen(name))).add("name_bytes", hex_of(name));
      entry.add_json("start",
                     JsonObject().add("cylinder", walk.start.cylinder).add("sector", walk.start.sector).text());
      entry.add("sectors", sectors).add("lines", file.lines()).add("bytes", bytes).add("whole", !walk.read_failed);
      // Said only of a document that has sectors rebuilt from their damaged copies; "reconstructed" is the name
      // that earlier releases gave them.
      const std::vector<std::string> rebuilt = session.rebuilt_sectors_json(walk);
      if (!rebuilt.empty()) {
        entry.add("rebuilt", true)
            .add("reconstructed", true)
            .add_json("rebuilt_sectors", json_lines(rebuilt))
            .add_json("reconstructed_sectors", json_lines(rebuilt));
      }
      if (walk.read_failed) {
        entry.add_json("damaged", JsonObject()
                                      .add("cylinder", walk.failed_cylinder)
                                      .add("sector", walk.failed_sector)
                                      .add("status", walk.failed_status)
                                      .text());
        std::vector<std::string> damaged;
        for (int i = 0; i < walk.damaged_count; ++i) {
          damaged.push_back(JsonObject()
                                .add("cylinder", walk.damaged[i].cylinder)
                                .add("sector", walk.damaged[i].sector)
                                .add("status", walk.damaged[i].status)
                                .text());
        }
        entry.add_json("damaged_sectors", json_lines(damaged));
      }
      entries.push_back(entry.text());
    } else {
      char start[64];
      std::snprintf(start, sizeof start, "\tstart cylinder %d sector %d\t", walk.start.cylinder, walk.start.sector);
      char number[8];
      std::snprintf(number, sizeof number, "%2d\t", document);
      text += number + out.name(name) + start + counted(sectors, "sector") + ", " + counted(file.lines(), "line") +
              ", " + counted(bytes, "byte") + "\t" + (walk.read_failed ? every_damage_text(walk) : "whole") + "\n";
    }
  }
  if (json) {
    JsonObject listed;
    listed.add("disk", encoding::valid_utf8(disk));
    // Said only where the disk seems another machine's: its absence is the usual case.
    if (!session.foreign.empty()) listed.add("not_a_rupo_floppy", session.foreign);
    text += listed.add_json("documents", json_lines(entries)).text();
  }
  if (documents == 0) {
    run.report("rupotxt: " + err.path(disk) + ": " + no_document_words());
    status = exit_status::data_error;
  }
  return DiskSession::with_read_cut_short(status, *floppy);
}

}  // namespace

int list_documents(const FaceContext& face, const std::vector<std::string>& disks, bool json) {
  BatchRun& run = face.run;
  int status = exit_status::success;
  const bool several = disks.size() > 1;
  std::string text;
  // In JSON one shape for one disk and for several: the version of the shape, and the disks.
  std::vector<std::string> listed_disks;
  for (std::size_t index = 0; index < disks.size(); ++index) {
    const char* separator = index > 0 ? "\n" : "";
    int disk_status = exit_status::disk_not_opened;
    std::string listed;
    if (!run.survived(disks[index], face.err, [&] {
          disk_status = list_one({face, json, several}, disks[index], listed);
        })) {
      listed.clear();
      run.session().not_read = "not read";
    }
    // A disk that gives no list is still one in JSON: with why.
    if (json && listed.empty()) {
      listed = JsonObject()
                   .add("disk", encoding::valid_utf8(disks[index]))
                   .add("error", encoding::valid_utf8(run.session().not_read))
                   .text();
    }
    if (json) {
      listed_disks.push_back(listed);
    } else {
      text += (listed.empty() ? "" : separator) + listed;
    }
    // The worst of the disks decides: a disk not opened over a damaged one.
    if (disk_status == exit_status::disk_not_opened || status == exit_status::success) status = disk_status;
  }
  if (json) text = JsonObject().add("version", 1).add_json("disks", json_lines(listed_disks)).text() + "\n";
  run.host().out.emit(text.data(), text.size());
  return status;
}

}  // namespace batch
