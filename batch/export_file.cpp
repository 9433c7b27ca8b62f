#include "batch/export_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/text_mode.h"

namespace batch {

std::string numbered_name(const std::string& name, int try_number) {
  if (try_number == 1) return name;
  const std::size_t dot = name.rfind('.');
  const std::size_t split = dot == std::string::npos || dot == 0 ? name.size() : dot;
  return name.substr(0, split) + "~" + std::to_string(try_number) + name.substr(split);
}

ExportFile::~ExportFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool ExportFile::open_new() {
  for (int try_number = 1; try_number < 10000; ++try_number) {
    path_ = folder_ + "/" + numbered_name(name_, try_number);
    const int descriptor = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) {
      file_ = fdopen(descriptor, "wb");
      created_ = true;
      if (file_ != nullptr) return true;
      error_number_ = errno;
      ::close(descriptor);
      return false;
    }
    if (errno != EEXIST) {
      error_number_ = errno;
      return false;
    }
  }
  error_number_ = EEXIST;
  return false;
}

bool ExportFile::create(const std::string& folder, const std::string& name, bool lazily, int& error) {
  folder_ = folder;
  name_ = name;
  if (lazily) return true;
  const bool opened = open_new();
  error = error_number_;
  return opened;
}

void ExportFile::put(const char* bytes, std::size_t length) { converted_.append(bytes, length); }

void ExportFile::write_out() {
  if (converted_.empty() || failed_) return;
  if (file_ == nullptr && !open_new()) {
    failed_ = true;
    return;
  }
  if (std::fwrite(converted_.data(), 1, converted_.size(), file_) != converted_.size()) {
    failed_ = true;
    error_number_ = errno;
  } else {
    bytes_ += static_cast<long>(converted_.size());
  }
  converted_.clear();
}

void ExportFile::put_line_end() {
  ++lines_;
  if (newline_ == Newline::crlf) {
    put("\r\n", 2);
  } else {
    put("\n", 1);
  }
}

void ExportFile::put_utf8_of(const unsigned char* bytes, std::size_t length) {
  char utf8[8];
  std::size_t utf8_length = 0;
  if (bytes[0] < 0x80) {
    put(reinterpret_cast<const char*>(bytes), 1);
  } else if (decoder_.decode(bytes, length, utf8, utf8_length)) {
    put(utf8, utf8_length);
  } else {
    ++replaced_;
    put("\xEF\xBF\xBD", 3);
  }
}

void ExportFile::write_string(const char* text) {
  if (encoding_ == Encoding::shift_jis) {
    // The system's bytes as they are; only the line ends are chosen.
    platform::split_at_line_feeds(
        text, std::strlen(text), [this](const char* bytes, std::size_t length) { put(bytes, length); },
        [this] { put_line_end(); });
    write_out();
    return;
  }
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    if (pending_lead_ >= 0) {
      const unsigned char pair[2] = {static_cast<unsigned char>(pending_lead_), *p};
      pending_lead_ = -1;
      char utf8[8];
      std::size_t utf8_length = 0;
      if (decoder_.decode(pair, 2, utf8, utf8_length)) {
        put(utf8, utf8_length);
        continue;
      }
      put_utf8_of(pair, 1);  // not a character: the lead alone, and the byte on its own
    }
    if (*p == '\n') {
      put_line_end();
    } else if (platform::is_cp932_lead(*p)) {
      pending_lead_ = *p;  // its trail may come with the next line, as in the Shift_JIS file
    } else {
      put_utf8_of(p, 1);
    }
  }
  write_out();
}

void ExportFile::flush() {
  if (file_ != nullptr && !failed_ && std::fflush(file_) != 0) {
    failed_ = true;
    error_number_ = errno;
  }
}

bool ExportFile::close() {
  if (pending_lead_ >= 0) {
    const unsigned char lead = static_cast<unsigned char>(pending_lead_);
    pending_lead_ = -1;
    put_utf8_of(&lead, 1);
    write_out();
  }
  if (file_ == nullptr) return !failed_;
  const bool closed = std::fclose(file_) == 0;
  if (!closed && !failed_) error_number_ = errno;
  file_ = nullptr;
  if (!closed) failed_ = true;
  return !failed_;
}

}  // namespace batch
