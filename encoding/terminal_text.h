#pragma once
#include <cstddef>
#include <string>

namespace encoding {

// The character set of a terminal, as the locale names it.
enum class TerminalCodeset {
  utf8,
  shift_jis,  // Shift_JIS or CP932: the system's own bytes are its text
  euc_jp,     // shown as on UTF-8, and converted on the way out
  other,      // anything else: only ASCII is known to be safe
};

// Text that came from a floppy or from the keyboard, made fit to be shown
// and never obeyed: no byte of it leaves as a control or begins a sequence.
// On UTF-8, control bytes become their control pictures (U+2400 on) and
// what does not decode becomes U+FFFD; elsewhere control bytes are shown as
// ^X (C0, DEL as ^?) and <9B> (C1), and the rest passes as it is.

// Shift_JIS/CP932 bytes, as document names and the system's file names are.
std::string inert_system_text(const char* bytes, std::size_t length, TerminalCodeset codeset);
// Bytes in the host's own encoding, as paths and typed names are.
std::string inert_host_text(const std::string& bytes, TerminalCodeset codeset);

// A name in the system's Shift_JIS as a file system of that character set
// names its files: in UTF-8, in EUC-JP, elsewhere the bytes as they are.
std::string host_file_name(const char* system_name, TerminalCodeset file_system);

// CP932 bytes as UTF-8, U+FFFD for what does not decode; controls stay.
std::string cp932_text_to_utf8(const char* bytes, std::size_t length);
// The bytes as valid UTF-8: every byte that is not part of a character becomes U+FFFD.
std::string valid_utf8(const std::string& bytes);
// A path of the host's file system, whose names are in that character set, as UTF-8: so that a line that holds
// a path and a document's name is in one character set. A byte that does not decode becomes U+FFFD.
std::string host_path_to_utf8(const std::string& bytes, TerminalCodeset file_system);

}  // namespace encoding
