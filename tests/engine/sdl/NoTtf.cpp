// A library under SDL2_ttf's run-time name without any of its functions (see CMakeLists.txt).
extern "C" int lazy_no_ttf_marker() { return 1; }
