# Every source of the WebAssembly build: WebAssembly's own exceptions (the page suspends the program in the middle
# of a read, which a stack of JavaScript exception frames would forbid), and what emscripten's libraries lack.
add_compile_options(-fwasm-exceptions "SHELL:-include ${CMAKE_SOURCE_DIR}/web/shim/web_compat.h")
add_link_options(-fwasm-exceptions)
# zlib's and nettle's interfaces over the host's own gzip and SHA-256 (web/shim).
add_library(ZLIB::ZLIB INTERFACE IMPORTED)
target_include_directories(ZLIB::ZLIB INTERFACE ${CMAKE_SOURCE_DIR}/web/shim)
# Debian's emscripten links on node, which must find Debian's node modules whichever node is installed.
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
