#pragma once
#include <cerrno>

#include "encoding/file_text.h"
#include "platform/files.h"

namespace encoding {

// What every host's file system keeps for the system: a fixed pool of open files that termination closes, and the
// form of the text files it writes. A host opens the files with its own calls, into a free reader or writer of the
// pool.
template <class Reader, class Writer>
class HostTextFiles : public platform::FileSystem {
 public:
  // Closes every file that is still open; one still being written is dropped, as it is not whole.
  void close_all() {
    for (Reader& reader : readers_) reader.close();
    for (Writer& writer : writers_) writer.discard();
  }
  // The files the system writes: in this encoding, with these line ends (by default its own Shift_JIS and CR LF).
  void set_text_form(FileEncoding encoding, LineEnd line_end) {
    encoding_ = encoding;
    line_end_ = line_end;
  }

 protected:
  FileEncoding text_encoding() const { return encoding_; }
  LineEnd text_line_end() const { return line_end_; }
  // A reader or a writer not in use, or nullptr with EMFILE when the few the system may hold open at once all are.
  Reader* free_reader(int& error) { return free_one(readers_, error); }
  Writer* free_writer(int& error) { return free_one(writers_, error); }

 private:
  static constexpr int pool_size = 4;
  template <class File>
  static File* free_one(File (&files)[pool_size], int& error) {
    for (File& file : files)
      if (!file.in_use()) return &file;
    error = EMFILE;
    return nullptr;
  }

  FileEncoding encoding_ = FileEncoding::shift_jis;
  LineEnd line_end_ = LineEnd::crlf;
  Reader readers_[pool_size];
  Writer writers_[pool_size];
};

}  // namespace encoding
