/*
 * Keeps the ordered table of floppy image formats and sends files through it to their readers. A
 * single file is offered to each row's identify in turn, and the first answer other than not_mine
 * ends the search, so a row's place decides who gets a file that several could claim. Sets of
 * files take another path, matched by file name through the rows that have open_set. A failure is
 * a null unit, with its cause left in reason by a row's functions or by the ones here.
 */
#include "images/image_formats.h"

#include <algorithm>

#include "images/cfi_image.h"
#include "images/compressed_image.h"
#include "images/d88_image.h"
#include "images/fdi_image.h"
#include "images/floppy_geometry.h"
#include "images/flux/flux_images.h"
#include "images/pc98_images.h"
#include "images/raw_image.h"
#include "images/tool_images.h"

namespace images {

// Built on the first call and shared by reference afterwards. The fields go by position: name,
// usual files, writing tools, identify, open, then the two for sets, null where left out. The
// identify of a row with a null open must never answer mine, since open_image calls open without
// testing it.
const std::vector<ImageFormat>& image_formats() {
  // Grouped as LibDsk groups its drivers: what a signature or a structure tells apart comes before what only a
  // size does. A row that knows a file only to refuse it has no open.
  static const std::vector<ImageFormat> formats = {
      // Packed files: unpacked, or named.
      {"gzip-packed image", ".gz", "gzip", identify_gzip, open_gzip},
      {"other packed file", "", "", identify_other_packer, nullptr},
      // Flux.
      {"SCP flux", ".scp", "Greaseweazle, SuperCard Pro, FluxEngine", flux::identify_scp, flux::open_scp},
      {"HFE", ".hfe", "HxC, Greaseweazle, FluxEngine", flux::identify_hfe, flux::open_hfe},
      {"KryoFlux streams", "NAMEcc.h.raw, a folder of them", "KryoFlux DTC, Greaseweazle", flux::identify_kryoflux_file,
       nullptr, flux::is_kryoflux_name, flux::open_kryoflux_folder},
      {"86F", "", "", flux::identify_86f, nullptr},
      // The images of other disk tools.
      {"ImageDisk", ".imd", "Greaseweazle, FluxEngine, ImageDisk", identify_imd, open_imd},
      {"TeleDisk", ".td0", "TeleDisk", identify_teledisk, open_teledisk},
      {"LDBS", ".ldbs", "FluxEngine, LibDsk", identify_ldbs, open_ldbs},
      {"CPCEMU", ".dsk", "CPC emulators, LibDsk", identify_cpcemu, open_cpcemu},
      {"extended CPCEMU", ".dsk .edsk", "CPC emulators, SAMdisk, LibDsk", identify_extended_cpcemu, open_cpcemu},
      {"CopyQM", ".cqm", "CopyQM", identify_copyqm, open_copyqm},
      {"APRIDISK", ".dsk", "APRIDISK", identify_apridisk, open_apridisk},
      // PC-98 images.
      {"NFD", ".nfd", "T98-Next and other PC-98 tools (r0 and r1)", identify_nfd, open_nfd},
      {"VFD", ".vfd .fdd", "Virtual98", identify_vfd, open_vfd},
      {"FDI", ".fdi", "Anex86 and other PC-98 emulators", identify_fdi, open_fdi},
      {"DCP", ".dcp .dcu", "Disk Copy Pro and PC-98 emulators", identify_dcp, open_dcp},
      {"D88", ".d88 .d77 .d98 .88d", "PC-98 and PC-88 emulators, FluxEngine, HxC", identify_d88, open_d88},
      {"CFI", ".cfi", "FDCOPY", identify_cfi, open_cfi},
      {"DIM", "", "", identify_dim, nullptr},
      // Known by its size alone: last.
      {"raw sectors", ".img .ima", "Greaseweazle, FluxEngine, dd", identify_raw, open_raw},
  };
  return formats;
}

std::unique_ptr<FloppyUnit> open_image(std::vector<std::uint8_t> file, const ImageReaders& readers, std::string& reason,
                                       std::string& note, std::string* format_name) {
  for (const ImageFormat& format : image_formats()) {
    switch (format.identify(file, reason)) {
      case Claim::not_mine: continue;
      case Claim::damaged:
      // The reason is identify's own. Stopping here keeps the file from later rows: an SCP file
      // cut short in its header is not then tried as raw sectors.
      case Claim::refused: return nullptr;
      case Claim::mine:
        // Set before open runs, so the name is there even when the reader then fails.
        if (format_name != nullptr) *format_name = format.name;
        return format.open(std::move(file), readers, reason, note);
    }
  }
  // An empty file is what a copy or a download that failed leaves: said so, not taken for a format unknown.
  reason = file.empty() ? "an empty file" : "not a floppy image in a format this program reads";
  return nullptr;
}

std::unique_ptr<FloppyUnit> open_sourced_image(std::vector<std::uint8_t> file, const std::string& path,
                                               std::string sha256, const ImageReaders& readers, std::string& reason,
                                               std::string& note) {
  Provenance provenance;
  provenance.source.path = path;
  // Read before the bytes are moved into open_image below.
  provenance.source.size = file.size();
  provenance.source.sha256 = std::move(sha256);
  // open_image writes the format's name straight into the provenance, which may therefore be moved
  // into the unit only afterwards.
  std::unique_ptr<FloppyUnit> unit = open_image(std::move(file), readers, reason, note, &provenance.source.format);
  if (!unit) return nullptr;
  return std::make_unique<SourcedUnit>(std::move(unit), std::move(provenance));
}

bool names_a_set_member(const std::string& file_name) {
  for (const ImageFormat& format : image_formats()) {
    if (format.is_member_name != nullptr && format.is_member_name(file_name)) return true;
  }
  return false;
}

std::unique_ptr<FloppyUnit> open_file_set(const std::vector<FolderFile>& files, const std::string& named,
                                          const ImageReaders& readers, std::string& reason, std::string& note) {
  for (const ImageFormat& format : image_formats()) {
    if (format.open_set == nullptr) continue;
    // A row with open_set needs is_member_name as well: it is called here and below with no null
    // test.
    if (!named.empty() && !format.is_member_name(named)) continue;
    const bool any_member = std::any_of(files.begin(), files.end(),
                                        [&](const FolderFile& file) { return format.is_member_name(file.name); });
    // The first row with a member among the files settles it: its result is returned even when
    // null, and no later row is tried.
    if (any_member) return format.open_set(files, named, readers, reason, note);
  }
  // As the system says of a folder opened as a file.
  reason = named.empty() ? "Is a directory" : "a KryoFlux stream whose set cannot be found";
  return nullptr;
}

}  // namespace images
