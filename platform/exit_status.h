#pragma once

// The program's exit statuses besides the system error numbers of the code
// table (sysexits where one fits).
namespace exit_status {
inline constexpr int success = 0;
inline constexpr int no_document_floppy = 1;   // the probe found none
inline constexpr int wrong_command_line = 64;  // EX_USAGE
inline constexpr int data_error = 65;          // EX_DATAERR: a document damaged or not converted whole
inline constexpr int disk_not_opened = 66;     // EX_NOINPUT
inline constexpr int out_of_memory = 71;       // EX_OSERR: the system could not give what a disk asked
inline constexpr int output_not_created = 73;  // EX_CANTCREAT
inline constexpr int output_not_written = 74;  // EX_IOERR
inline constexpr int reader_gone = 128 + 13;   // SIGPIPE's, as a shell shows it: standard output's reader left
inline constexpr int read_cut_short = 75;      // EX_TEMPFAIL: a floppy's read ended early; the same command goes on
}  // namespace exit_status
