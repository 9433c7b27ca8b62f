// SHA-256 as nettle's interface gives it, computed by the host's own implementation (the browser's Web Crypto,
// node's crypto): the bytes are gathered, and digested in one call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#define SHA256_DIGEST_SIZE 32

struct sha256_ctx {
  // The bytes of a single update are digested where they are; only more than one is gathered.
  const std::uint8_t* single = nullptr;
  std::size_t single_length = 0;
  std::vector<std::uint8_t> gathered;
};

extern "C" void rupotxt_web_sha256(const std::uint8_t* bytes, std::size_t length, std::uint8_t* digest);

inline void sha256_init(sha256_ctx* context) { *context = sha256_ctx(); }
inline void sha256_update(sha256_ctx* context, std::size_t length, const std::uint8_t* data) {
  if (context->single == nullptr && context->gathered.empty()) {
    context->single = data;
    context->single_length = length;
    return;
  }
  if (context->single != nullptr) {
    context->gathered.assign(context->single, context->single + context->single_length);
    context->single = nullptr;
  }
  context->gathered.insert(context->gathered.end(), data, data + length);
}
inline void sha256_digest(sha256_ctx* context, std::size_t length, std::uint8_t* digest) {
  std::uint8_t whole[SHA256_DIGEST_SIZE];
  if (context->single != nullptr) {
    rupotxt_web_sha256(context->single, context->single_length, whole);
  } else {
    rupotxt_web_sha256(context->gathered.data(), context->gathered.size(), whole);
  }
  for (std::size_t i = 0; i < length && i < SHA256_DIGEST_SIZE; ++i) digest[i] = whole[i];
  sha256_init(context);
}
