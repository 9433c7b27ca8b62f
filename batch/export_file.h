#pragma once
#include <cstdio>
#include <string>

#include "platform/cp932.h"
#include "platform/files.h"

namespace batch {

enum class Encoding { shift_jis, utf8 };
enum class Newline { crlf, lf };

// One exported document: the system's Shift_JIS lines written in the chosen
// encoding and line ends, into a file created new (nothing is overwritten).
// With lazy creation the file appears only once a line is written.
class ExportFile final : public platform::TextWriter {
 public:
  ExportFile(Encoding encoding, Newline newline) : encoding_(encoding), newline_(newline) {}
  ~ExportFile() override;

  // Picks NAME, NAME~2, ... (before the extension) that is not yet in the
  // folder. false with the system error number when no file can be made.
  bool create(const std::string& folder, const std::string& name, bool lazily, int& error);

  void write_string(const char* text) override;
  void flush() override;
  bool failed() const override { return failed_; }
  bool close() override;

  bool created() const { return created_; }
  const std::string& path() const { return path_; }
  long lines() const { return lines_; }
  long bytes() const { return bytes_; }
  long replaced() const { return replaced_; }  // bytes that became U+FFFD
  int error_number() const { return error_number_; }

 private:
  bool open_new();
  // Bytes are gathered for one line and written out together.
  void put(const char* bytes, std::size_t length);
  void write_out();
  void put_line_end();
  // One character of one or two bytes in UTF-8, or U+FFFD (counted) when it does not decode.
  void put_utf8_of(const unsigned char* bytes, std::size_t length);

  Encoding encoding_;
  Newline newline_;
  platform::Cp932Decoder decoder_;
  std::FILE* file_ = nullptr;
  std::string folder_;
  std::string name_;
  std::string path_;
  std::string converted_;
  bool created_ = false;
  bool failed_ = false;
  int error_number_ = 0;
  int pending_lead_ = -1;  // a lead byte whose trail comes with the next line
  long lines_ = 0;
  long bytes_ = 0;
  long replaced_ = 0;
};

// NAME.TXT, NAME~2.TXT, ...: the name for the n-th try.
std::string numbered_name(const std::string& name, int try_number);

}  // namespace batch
