// Included before every source of the WebAssembly build: what emscripten's C and C++ libraries lack of what the
// program uses, in the forms that glibc and a C++20 libstdc++ give it.
#pragma once

#ifdef __cplusplus
#include <cstddef>
#include <memory>
#include <type_traits>

#ifndef __cpp_lib_smart_ptr_for_overwrite
namespace std {
template <class T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t n) {
  return unique_ptr<T>(new remove_extent_t<T>[n]);
}
template <class T>
requires(!is_array_v<T>) unique_ptr<T> make_unique_for_overwrite() { return unique_ptr<T>(new T); }
}  // namespace std
#endif
extern "C" {
#endif

// Linux's rename that never replaces a file: the one file system of the program's process makes it two calls.
#define RENAME_NOREPLACE (1 << 0)
int renameat2(int old_directory, const char* old_name, int new_directory, const char* new_name, unsigned flags);

#ifdef __cplusplus
}
#endif
