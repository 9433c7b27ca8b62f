/*
 * Copies the floppy in a drive into an image file: the whole disk is read into memory, encoded in
 * the format chosen from the output name, and written in one go under a name that must be new. The
 * folder is opened or made only once the disk has given at least one cylinder, so an unreadable
 * disk leaves nothing behind. The exit status tells a full copy from one with losses.
 */
#include "batch/faces.h"

#include <cerrno>
#include <cstring>

#include "batch/batch_parts.h"
#include "images/saved_image.h"
#include "platform/exit_status.h"

namespace batch {

int save_image(const FaceContext& face, const std::string& disk, const std::string& file) {
  BatchRun& run = face.run;
  DiskSession& session = run.session();
  const StreamText& err = face.err;
  const images::SavedFormat format = images::saved_format_of(file);
  std::unique_ptr<images::FloppyUnit> floppy;
  if (!run.insert(disk, floppy, err)) return session.not_inserted();
  const images::ReadDisk read = images::read_whole_disk(*floppy);
  if (read.cylinders == 0) {
    session.report("rupotxt: " + err.path(disk) + ": no sector reads at all: nothing to save");
    return exit_status::data_error;
  }
  const std::string name = file_name_in(file);
  const images::SavedImage saved = images::saved_image(read, format, "rupotxt: " + name);
  const std::vector<std::uint8_t>& bytes = saved.bytes;
  const int cut_cylinders = saved.cut_cylinders;
  std::string folder_path = folder_in(file);
  // A bare file name has no folder part and goes to the current directory.
  if (folder_path.empty()) folder_path = ".";
  int error = 0;
  std::unique_ptr<platform::Folder> folder = run.host().folders.open_or_make(folder_path, error);
  const std::string_view whole(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A failure of the folder and one of the write both land in error; EEXIST is told apart, as
  // new_name refuses a name already taken.
  if (!folder || !folder->write_whole(name, whole, platform::Folder::Placing::new_name, error)) {
    session.report("rupotxt: " + err.path(file) + ": " +
                   (error == EEXIST ? std::string("is there already: it is not replaced") : std::strerror(error)));
    return exit_status::output_not_created;
  }
  std::string line = "rupotxt: " + err.path(disk) + " -> " + err.path(file) + ": " +
                     counted(read.cylinders, "cylinder") + ", " + counted(read.heads, "head") + ", " +
                     counted(saved.not_read_well, "sector") + " that did not read well";
  if (format == images::SavedFormat::raw && saved.not_read_well > 0) {
    line +=
        " (kept as the -=[ LOST SECTOR ]=- filler, which reads back as nothing kept: an .imd or .d88 keeps "
        "their status and bytes)";
  }
  if (cut_cylinders > 0)
    line += "; " + counted(cut_cylinders, "cylinder") + " past 80 left out: a raw image holds no more";
  session.report(line);
  // The file is written by now: data_error here means that it lacks something, sectors not read
  // well or cylinders cut off.
  return saved.not_read_well > 0 || cut_cylinders > 0 ? exit_status::data_error : exit_status::success;
}

}  // namespace batch
