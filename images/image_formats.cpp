#include "images/image_formats.h"

#include <algorithm>
#include <cstring>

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
namespace {

using Bytes = std::vector<std::uint8_t>;

bool starts_with(const Bytes& bytes, const char* signature, std::size_t length) {
  return bytes.size() >= length && std::memcmp(bytes.data(), signature, length) == 0;
}
bool starts_with(const Bytes& bytes, const char* signature) {
  return starts_with(bytes, signature, std::strlen(signature));
}

// --- packed files -----------------------------------------------------------

Claim identify_gzip(const Bytes& file, std::string&) {
  return packer_of(file) != nullptr && std::strcmp(packer_of(file), "gzip") == 0 ? Claim::mine : Claim::not_mine;
}

std::unique_ptr<FloppyUnit> open_gzip(Bytes file, const ImageReaders& readers, std::string& reason, std::string& note) {
  Bytes image;
  if (!gunzip(file, image, largest_image, reason)) return nullptr;
  file.clear();
  if (packer_of(image) != nullptr) {
    reason = std::string("gzip-packed, and what it holds is packed again (") + packer_of(image) + ")";
    return nullptr;
  }
  auto floppy = open_image(std::move(image), readers, reason, note);
  if (!floppy) reason = "gzip-packed: " + reason;
  return floppy;
}

Claim identify_other_packer(const Bytes& file, std::string& reason) {
  const char* packer = packer_of(file);
  if (packer == nullptr) return Claim::not_mine;
  reason = std::string("packed with ") + packer + "; unpack it first";
  return Claim::damaged;
}

// --- the images of other disk tools: told here, read in their own files -----

// ImageDisk: "IMD " and a comment that ends with 1Ah, then the tracks.
Claim identify_imd(const Bytes& file, std::string& reason) {
  if (!starts_with(file, "IMD ")) return Claim::not_mine;
  // A comment that never ends leaves no track to read: a file cut short, said as one.
  if (std::memchr(file.data(), 0x1A, file.size()) == nullptr) {
    reason = "an ImageDisk file cut short in its header";
    return Claim::damaged;
  }
  return Claim::mine;
}

// TeleDisk: "TD" (or "td", advanced compression) and a 10-byte header whose
// CRC (polynomial A097h, from 0) follows it.
Claim identify_teledisk(const Bytes& file, std::string&) {
  if (file.size() < 12 || !(starts_with(file, "TD") || starts_with(file, "td"))) return Claim::not_mine;
  std::uint16_t crc = 0;
  for (int i = 0; i < 10; ++i) {
    crc ^= static_cast<std::uint16_t>(file[i] << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0xA097 : crc << 1);
  }
  return crc == (file[10] | (file[11] << 8)) ? Claim::mine : Claim::not_mine;
}

// CopyQM: "CQ\x14" and a 133-byte header whose bytes add up to zero.
Claim identify_copyqm(const Bytes& file, std::string&) {
  if (file.size() < 133 || !starts_with(file, "CQ\x14")) return Claim::not_mine;
  std::uint8_t sum = 0;
  for (int i = 0; i < 133; ++i) sum = static_cast<std::uint8_t>(sum + file[i]);
  return sum == 0 ? Claim::mine : Claim::not_mine;
}

template <const char* signature>
Claim identify_by_signature(const Bytes& file, std::string&) {
  return starts_with(file, signature) ? Claim::mine : Claim::not_mine;
}

constexpr char ldbs_signature[] = "LBS\x01";
constexpr char cpcemu_signature[] = "MV - CPC";
constexpr char extended_cpcemu_signature[] = "EXTENDED CPC DSK";
constexpr char apridisk_signature[] = "ACT Apricot disk image\x1a\x04";

// --- formats read here --------------------------------------------------------

Claim identify_d88(const Bytes& file, std::string&) {
  return looks_like_d88(file.data(), file.size()) ? Claim::mine : Claim::not_mine;
}

std::unique_ptr<FloppyUnit> open_d88(Bytes file, const ImageReaders&, std::string& reason, std::string& note) {
  auto image = D88Image::open(std::move(file), reason);
  if (image && image->disks_in_file() > 1) {
    note = "holds " + std::to_string(image->disks_in_file()) + " disks; reading the first";
  }
  if (image && image->media_byte_overruled()) {
    if (!note.empty()) note += "; ";
    note += "its media byte does not match its tracks; following the sector headers";
  }
  return image;
}

// 86Box's 86F ("86BF"): the flux of each track as 86Box keeps it, a format of its own.
Claim identify_86f(const Bytes& file, std::string& reason) {
  if (!starts_with(file, "86BF")) return Claim::not_mine;
  reason =
      "an 86Box 86F image, which this program does not read: convert it to HFE or ImageDisk, or read the "
      "floppy again";
  return Claim::damaged;
}

Claim identify_cfi(const Bytes& file, std::string&) {
  Bytes raw;
  return unpack_cfi(file, raw) ? Claim::mine : Claim::not_mine;
}

std::unique_ptr<FloppyUnit> open_cfi(Bytes file, const ImageReaders&, std::string& reason, std::string&) {
  Bytes raw;
  unpack_cfi(file, raw);
  return RawImage::open(std::move(raw), reason);
}

Claim identify_raw(const Bytes& file, std::string& reason) {
  std::string what;
  switch (raw_size_of(file, what)) {
    case RawSize::rupo_floppy: return Claim::mine;
    case RawSize::other_disk: reason = what + geometry::other_geometry; return Claim::damaged;
    case RawSize::other_size:
      // Perhaps a Rupo floppy's image cut short, perhaps nothing of a disk: not said to be another machine's.
      reason = what + " (77 or 80 cylinders of 16 sectors of 256 bytes, on one side or two)";
      return Claim::damaged;
    case RawSize::no_image: break;
  }
  return Claim::not_mine;
}

std::unique_ptr<FloppyUnit> open_raw(Bytes file, const ImageReaders&, std::string& reason, std::string&) {
  return RawImage::open(std::move(file), reason);
}

}  // namespace

const std::vector<ImageFormat>& image_formats() {
  static const std::vector<ImageFormat> formats = {
      {"gzip-packed image", ".gz", "gzip", identify_gzip, open_gzip},
      {"other packed file", "", "", identify_other_packer, nullptr},
      {"SCP flux", ".scp", "Greaseweazle, SuperCard Pro, FluxEngine", flux::identify_scp, flux::open_scp},
      {"HFE", ".hfe", "HxC, Greaseweazle, FluxEngine", flux::identify_hfe, flux::open_hfe},
      {"KryoFlux streams", "NAMEcc.h.raw, a folder of them", "KryoFlux DTC, Greaseweazle", flux::identify_kryoflux_file,
       nullptr, flux::is_kryoflux_name, flux::open_kryoflux_folder},
      {"ImageDisk", ".imd", "Greaseweazle, FluxEngine, ImageDisk", identify_imd, open_imd},
      {"TeleDisk", ".td0", "TeleDisk", identify_teledisk, open_teledisk},
      {"LDBS", ".ldbs", "FluxEngine, LibDsk", identify_by_signature<ldbs_signature>, open_ldbs},
      {"CPCEMU", ".dsk", "CPC emulators, LibDsk", identify_by_signature<cpcemu_signature>, open_cpcemu},
      {"extended CPCEMU", ".dsk .edsk", "CPC emulators, SAMdisk, LibDsk",
       identify_by_signature<extended_cpcemu_signature>, open_cpcemu},
      {"CopyQM", ".cqm", "CopyQM", identify_copyqm, open_copyqm},
      {"APRIDISK", ".dsk", "APRIDISK", identify_by_signature<apridisk_signature>, open_apridisk},
      {"NFD", ".nfd", "T98-Next and other PC-98 tools (r0 and r1)", identify_nfd, open_nfd},
      {"VFD", ".vfd .fdd", "Virtual98", identify_vfd, open_vfd},
      {"FDI", ".fdi", "Anex86 and other PC-98 emulators", identify_fdi, open_fdi},
      {"DCP", ".dcp .dcu", "Disk Copy Pro and PC-98 emulators", identify_dcp, open_dcp},
      {"86F", "", "", identify_86f, nullptr},
      {"D88", ".d88 .d77 .d98 .88d", "PC-98 and PC-88 emulators, FluxEngine, HxC", identify_d88, open_d88},
      {"CFI", ".cfi", "FDCOPY", identify_cfi, open_cfi},
      {"DIM", "", "", identify_dim, nullptr},
      {"raw sectors", ".img .ima", "Greaseweazle, FluxEngine, dd", identify_raw, open_raw},
  };
  return formats;
}

std::unique_ptr<FloppyUnit> open_image(Bytes file, const ImageReaders& readers, std::string& reason, std::string& note,
                                       std::string* format_name) {
  for (const ImageFormat& format : image_formats()) {
    switch (format.identify(file, reason)) {
      case Claim::not_mine: continue;
      case Claim::damaged: return nullptr;
      case Claim::mine:
        if (format_name != nullptr) *format_name = format.name;
        return format.open(std::move(file), readers, reason, note);
    }
  }
  // An empty file is what a copy or a download that failed leaves: said so, not taken for a format unknown.
  reason = file.empty() ? "an empty file" : "not a floppy image in a format this program reads";
  return nullptr;
}

std::unique_ptr<FloppyUnit> open_sourced_image(Bytes file, const std::string& path, std::string sha256,
                                               const ImageReaders& readers, std::string& reason, std::string& note) {
  Provenance provenance;
  provenance.source.path = path;
  provenance.source.size = file.size();
  provenance.source.sha256 = std::move(sha256);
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
    if (!named.empty() && !format.is_member_name(named)) continue;
    const bool any_member = std::any_of(files.begin(), files.end(),
                                        [&](const FolderFile& file) { return format.is_member_name(file.name); });
    if (any_member) return format.open_set(files, named, readers, reason, note);
  }
  // As the system says of a folder opened as a file.
  reason = named.empty() ? "Is a directory" : "a KryoFlux stream whose set cannot be found";
  return nullptr;
}

}  // namespace images
