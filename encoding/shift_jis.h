#pragma once

namespace encoding {

// True for the first byte of a two-byte Shift_JIS (and CP932) character.
inline bool is_shift_jis_lead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// A two-byte Shift_JIS character as EUC-JP (its JIS X 0208 row and cell,
// each plus A0h); false for codes outside JIS X 0208's 94 rows (CP932's own
// extensions), which EUC-JP cannot hold.
inline bool shift_jis_to_euc_jp(unsigned char lead, unsigned char trail, unsigned char& first, unsigned char& second) {
  if (!is_shift_jis_lead(lead) || trail < 0x40 || trail > 0xFC || trail == 0x7F) return false;
  unsigned row = (lead <= 0x9F ? lead - 0x70 : lead - 0xB0) * 2;
  unsigned cell = trail;
  if (trail < 0x9F) {
    --row;
    cell = trail - (trail > 0x7F ? 0x20 : 0x1F);
  } else {
    cell = trail - 0x7E;
  }
  if (row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E) return false;
  first = static_cast<unsigned char>(row + 0x80);
  second = static_cast<unsigned char>(cell + 0x80);
  return true;
}

}  // namespace encoding
