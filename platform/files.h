#pragma once
#include <cstddef>

namespace platform {

enum class TextRead { data, end_of_file, error };

// A file opened for reading in text mode: carriage returns are dropped
// wherever they stand and the byte 1Ah ends the file.
class TextReader {
 public:
  virtual ~TextReader() = default;
  // Reads up to and including the next line feed, at most size - 1 bytes,
  // and zero-terminates (an empty string when nothing was read).
  virtual void read_line(char* line, int size) = 0;
  virtual bool at_end() const = 0;
  virtual bool has_error() const = 0;
  virtual int error_number() const = 0;
  virtual void close() = 0;
};

// A file opened for writing in text mode: every line feed is written as CR LF.
class TextWriter {
 public:
  virtual ~TextWriter() = default;
  virtual void write_string(const char* text) = 0;
  virtual void flush() = 0;
  // True once any write or flush has failed.
  virtual bool failed() const = 0;
  // Returns false when the last bytes could not be written out.
  virtual bool close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The file of the host's own path (the code table, as the user gave it), not a name of the system's; nullptr
  // with the system error number in error when it cannot be opened.
  virtual TextReader* open_path_for_reading(const char* host_path, int& error) = 0;
  // The writer is nullptr with the system error number in error when the file cannot be made.
  // The file appears under its name, in place of any file of that name, only
  // when the writer is closed with everything written; until then, and for
  // good if the program ends first, an existing file keeps its bytes.
  // (A device or a pipe of that name is written to, as it is no file.)
  virtual TextWriter* create_for_writing(const char* name, int& error) = 0;
  // True when a file or a link of that name would be replaced.
  virtual bool would_replace(const char* name) = 0;
  // 0 when the file of that host path can be read, or the system error number that reading it would meet: asked
  // ahead of the read, to be said before it is needed.
  virtual int path_read_error(const char* host_path) = 0;
};

}  // namespace platform
