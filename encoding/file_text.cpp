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
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  std::size_t left = std::strlen(text);
  for (; left > 0 && text_.waiting(); ++p, --left) {
    if (*p == '\n') {
      text_.finish(character);
      put_line_end(out);
    } else {
      text_.take(*p, character);
    }
  }
  // Every byte makes at most three, whatever it is: room for all of them at once.
  const std::size_t start = out.size();
  out.resize(start + 3 * left + 2);
  char* written = out.data() + start;
  while (left > 0) {
    std::size_t length = 0;
    const std::size_t taken = decode_cp932_characters(p, left, written, length);
    written += length;
    p += taken;
    left -= taken;
    if (left == 0) break;
    if (*p == '\n') {
      ++lines_;
      if (line_end_ == LineEnd::crlf) *written++ = '\r';
      *written++ = '\n';
    } else if (left == 1 && is_shift_jis_lead(*p)) {
      text_.take(*p, character);  // waits for its trail in the next text
    } else {
      ++replaced_;
      std::memcpy(written, "\xEF\xBF\xBD", 3);
      written += 3;
    }
    ++p;
    --left;
  }
  out.resize(static_cast<std::size_t>(written - out.data()));
}

void FileText::finish(std::string& out) {
  text_.finish([this, &out](const char* utf8, std::size_t length, const unsigned char*, std::size_t) {
    put_character(utf8, length, out);
  });
}

}  // namespace encoding
