#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

// Unpacks every gzip member of the bytes into memory of the module that the caller frees: 0 when whole, 1 when
// damaged or cut short, 2 when it unpacks to more than most bytes.
extern "C" int rupotxt_web_gunzip(const std::uint8_t* packed, std::size_t length, std::size_t most,
                                  std::uint8_t** unpacked, std::size_t* unpacked_length);

namespace {

// Far above what the gzip reader accepts (it refuses the file on its size), so that a small file that unpacks
// into gigabytes stops here.
constexpr std::size_t most_unpacked = 256u * 1024 * 1024;

struct Unpacked {
  std::uint8_t* bytes = nullptr;
  std::size_t length = 0;
  std::size_t handed = 0;
  int result = -1;  // not yet unpacked
};

}  // namespace

int inflateInit2(z_stream* stream, int) {
  stream->state = new Unpacked;
  return Z_OK;
}

int inflate(z_stream* stream, int) {
  auto* state = static_cast<Unpacked*>(stream->state);
  if (state->result < 0) {
    state->result = rupotxt_web_gunzip(stream->next_in, stream->avail_in, most_unpacked, &state->bytes, &state->length);
    stream->next_in += stream->avail_in;
    stream->avail_in = 0;
  }
  if (state->result == 1) return Z_DATA_ERROR;
  // Past the most, the reader is given zeros until its own limit refuses the file.
  const bool too_large = state->result == 2;
  const std::size_t left = too_large ? most_unpacked - state->handed % most_unpacked : state->length - state->handed;
  const std::size_t given = left < stream->avail_out ? left : stream->avail_out;
  if (too_large) {
    std::memset(stream->next_out, 0, given);
  } else {
    std::memcpy(stream->next_out, state->bytes + state->handed, given);
  }
  state->handed += given;
  stream->next_out += given;
  stream->avail_out -= static_cast<uInt>(given);
  if (!too_large && state->handed == state->length) return Z_STREAM_END;
  return Z_OK;
}

int inflateReset(z_stream* stream) {
  inflateEnd(stream);
  return inflateInit2(stream, 0);
}

int inflateEnd(z_stream* stream) {
  auto* state = static_cast<Unpacked*>(stream->state);
  if (state != nullptr) std::free(state->bytes);
  delete state;
  stream->state = nullptr;
  return Z_OK;
}
