#pragma once
#include <cstdint>

namespace platform {

// The registers of one PC-9801 disk BIOS call (interrupt 1Bh). The call
// returns the status in AH; ES:BP is the transfer address.
struct DiskBiosRegisters {
  std::uint8_t ah = 0;   // command in, status out
  std::uint8_t al = 0;   // DA/UA: device type in the high nibble, unit in the low
  std::uint16_t bx = 0;  // bytes to transfer
  std::uint8_t ch = 0;   // sector length code N
  std::uint8_t cl = 0;   // cylinder
  std::uint8_t dh = 0;   // head
  std::uint8_t dl = 0;   // sector number
  std::uint8_t* es_bp = nullptr;
};

// The device type (DA's high nibble) of the 640 KB floppy drives, the only ones the program reads: DA 10h to 13h.
inline constexpr int floppy_640k_device_type = 1;

class DiskBios {
 public:
  virtual ~DiskBios() = default;
  // One interrupt 1Bh: performs the command in AH and returns the new AH.
  virtual std::uint8_t interrupt_1bh(DiskBiosRegisters& registers) = 0;
};

}  // namespace platform
