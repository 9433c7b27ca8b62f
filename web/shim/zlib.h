// The part of zlib's interface that the program's gzip reader uses, over the host's own gzip (the browser's
// DecompressionStream, node's zlib): the whole input is unpacked at its first inflate, every member of it, and
// handed out as the caller's buffer takes it.
#pragma once
#include <cstddef>
#include <cstdint>

using Bytef = unsigned char;
using uInt = unsigned int;
using uLong = unsigned long;

#define Z_OK 0
#define Z_STREAM_END 1
#define Z_DATA_ERROR (-3)
#define Z_MEM_ERROR (-4)
#define Z_BUF_ERROR (-5)
#define Z_NO_FLUSH 0

struct z_stream {
  Bytef* next_in;
  uInt avail_in;
  Bytef* next_out;
  uInt avail_out;
  void* state;  // the unpacked bytes, once unpacked
};

int inflateInit2(z_stream* stream, int window_bits);
int inflate(z_stream* stream, int flush);
int inflateReset(z_stream* stream);
int inflateEnd(z_stream* stream);
