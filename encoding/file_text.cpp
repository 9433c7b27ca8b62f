#include "encoding/file_text.h"

#include <cstring>

namespace encoding {

void FileText::put_line_end(std::string& out) {
  ++lines_;
  out += line_end_ == LineEnd::crlf ? "\r\n" : "\n";
}

void FileText::put_character(const char* utf8, std::size_t length, std::string& out) {
  if (utf8 != nullptr) {
    out.append(utf8, length);
  } else {
    ++replaced_;
    out += "\xEF\xBF\xBD";
  }
}

void FileText::convert(const char* text, std::string& out) {
  if (encoding_ == FileEncoding::shift_jis) {
    // The system's bytes as they are; only the line ends are chosen.
    for (const char* p = text; *p != 0;) {
      const char* line_feed = std::strchr(p, '\n');
      if (line_feed == nullptr) {
        out.append(p);
        break;
      }
      out.append(p, static_cast<std::size_t>(line_feed - p));
      put_line_end(out);
      p = line_feed + 1;
    }
    return;
  }
  // A character's trail byte may come with the next line, as in the Shift_JIS file.
  const auto character = [this, &out](const char* utf8, std::size_t length, const unsigned char*, std::size_t) {
    put_character(utf8, length, out);
  };
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    // The common case at once: a whole character in this line, with nothing waiting before it.
    if (!text_.waiting()) {
      if (*p < 0x80 && *p != '\n') {
        out.push_back(static_cast<char>(*p));
        continue;
      }
      char utf8[8];
      std::size_t length = 0;
      if (is_shift_jis_lead(*p) && p[1] != 0 && decode_cp932(p, 2, utf8, length)) {
        out.append(utf8, length);
        ++p;
        continue;
      }
    }
    if (*p == '\n') {
      text_.finish(character);
      put_line_end(out);
    } else {
      text_.take(*p, character);
    }
  }
}

void FileText::finish(std::string& out) {
  text_.finish([this, &out](const char* utf8, std::size_t length, const unsigned char*, std::size_t) {
    put_character(utf8, length, out);
  });
}

}  // namespace encoding
