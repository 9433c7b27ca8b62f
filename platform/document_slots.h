#pragma once

namespace platform {

// A floppy's directory names its documents in slots numbered 1 to 21: the menu's entries, the numbers a user
// gives, the slots every face goes through.
inline constexpr int document_slots = 21;

}  // namespace platform
