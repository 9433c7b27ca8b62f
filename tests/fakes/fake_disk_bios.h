/*
 * Answers sector reads from a table in memory keyed by device, cylinder and record, so a test can
 * lay out a floppy and see which sectors were asked for. The setup methods fill the table, and
 * each also puts a floppy in the unit. A call is logged first, then its registers are checked,
 * then the table supplies a status or bytes.
 */
#pragma once
// Test fake: a disk BIOS over a table of sectors and statuses that logs every call.
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/bios_status.h"
#include "platform/disk_bios.h"

namespace platform {

class FakeDiskBios final : public DiskBios {
 public:
  // A floppy in that unit: its sectors read as zero bytes unless set otherwise.
  void insert_floppy(std::uint8_t device) { floppies_.insert(device); }
  void put_sector(std::uint8_t device, int cylinder, int record, const std::vector<std::uint8_t>& bytes) {
    insert_floppy(device);
    Sector& sector = sectors_[{device, cylinder, record}];
    sector.bytes = bytes;
    sector.bytes.resize(256, 0);
    sector.status = 0;
  }
  std::vector<std::uint8_t>& sector(std::uint8_t device, int cylinder, int record) {
    insert_floppy(device);
    Sector& sector = sectors_[{device, cylinder, record}];
    sector.bytes.resize(256, 0);
    return sector.bytes;
  }
  // Changes the status alone: bytes set earlier stay in the table, and a later put_sector clears
  // the failure.
  void fail_sector(std::uint8_t device, int cylinder, int record, std::uint8_t status) {
    insert_floppy(device);
    sectors_[{device, cylinder, record}].status = status;
  }

  std::uint8_t interrupt_1bh(DiskBiosRegisters& r) override {
    char entry[32];
    if (r.cl == 0 && r.dh == 0) {
      std::snprintf(entry, sizeof entry, "%02X:%u", r.al, r.dl);
    } else {
      // Cylinder 1, head 0, sector 8 on device 10h is logged as "10:1/0/8".
      std::snprintf(entry, sizeof entry, "%02X:%u/%u/%u", r.al, r.cl, r.dh, r.dl);
    }
    if (!log_.empty()) log_ += ' ';
    log_ += entry;
    // The length must match its code: ch 1 needs bx 256, since 128 << 1 is 256. One mismatch sets
    // bad_registers_ for good; clear_log leaves it set.
    if (r.ah != bios_status::read_data_mfm_seek || r.ch > 3 || r.bx != (128u << r.ch)) {
      bad_registers_ = true;
      return r.ah = bios_status::abnormal_end;
    }
    last_length_ = r.bx;
    if (floppies_.count(r.al) == 0) return r.ah = bios_status::not_ready;
    auto found = sectors_.find({r.al, r.cl, r.dl});
    // Only head 0 with 256-byte sectors exists here, which also keeps the copy below to 256 bytes.
    if (r.dh != 0 || r.ch != 1) return r.ah = bios_status::no_data;
    if (found == sectors_.end()) {
      std::memset(r.es_bp, 0, r.bx);
      return r.ah = 0;
    }
    if (found->second.status != 0) return r.ah = found->second.status;
    std::memcpy(r.es_bp, found->second.bytes.data(), r.bx);
    return r.ah = 0;
  }

  // "10:5 10:6 12:5": device and sector of each call (cylinder/head/sector off cylinder 0).
  const std::string& log() const { return log_; }
  void clear_log() { log_.clear(); }
  bool saw_bad_registers() const { return bad_registers_; }
  unsigned last_length() const { return last_length_; }

 private:
  struct Sector {
    std::vector<std::uint8_t> bytes;
    std::uint8_t status = 0;
  };
  std::set<std::uint8_t> floppies_;
  std::map<std::tuple<int, int, int>, Sector> sectors_;
  std::string log_;
  bool bad_registers_ = false;
  unsigned last_length_ = 0;
};

}  // namespace platform
