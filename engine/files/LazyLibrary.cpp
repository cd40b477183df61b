#include "engine/files/LazyLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

namespace engine::lazy {

void* Open(const char* soname, const char** error) {
    void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (lib) return lib;
    // Kept for the process (each library is opened once): callers hand the text out as their
    // library's error text. A deque keeps earlier texts where they are.
    static std::mutex mutex;
    static std::deque<std::string> texts;
    std::lock_guard lock(mutex);
    const char* why = dlerror();
    const std::string& text =
        texts.emplace_back(std::string("cannot open ") + soname + ": " + (why ? why : "?"));
    std::fprintf(stderr, "%s\n", text.c_str());
    if (error) *error = text.c_str();
    return nullptr;
}

void* Symbol(void* lib, const char* name) {
    if (!lib) return nullptr;
    void* f = dlsym(lib, name);
    if (!f) std::fprintf(stderr, "no %s in its library\n", name);
    return f;
}

}  // namespace engine::lazy
