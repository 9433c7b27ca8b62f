// Whether a descriptor is a terminal, as the host knows it: emscripten's own answer is yes for the standard
// streams wherever they go (node's pipes and files, the page's memory).
extern "C" int rupotxt_web_is_terminal(int descriptor);

extern "C" int isatty(int descriptor) { return rupotxt_web_is_terminal(descriptor); }
