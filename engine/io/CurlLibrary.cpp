// libcurl is opened on the first call rather than at start-up: the library and the thirty it
// pulls in cost every launch about 5 ms (bench/boot.sh), and most launches never make an http
// request (loose scripts, packaged and file:// content). The functions below stand for
// libcurl's own, with its names and signatures, and forward to it once it is open; the worker
// of Download is their only caller. Without the library every call fails with its own error.
// The variadic ones (options and information) are in CurlVarargs.c.

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdio>

#include "engine/io/CurlVarargs.h"

namespace {

// The run-time name of libcurl 7.16 and later (libcurl4 on Debian).
constexpr const char* kLibrary = "libcurl.so.4";

struct Curl {
    CURLcode (*global_init)(long) = nullptr;
    CURL* (*easy_init)() = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    CURLM* (*multi_init)() = nullptr;
    CURLMcode (*multi_cleanup)(CURLM*) = nullptr;
    CURLMcode (*multi_setopt)(CURLM*, CURLMoption, ...) = nullptr;
    CURLMcode (*multi_add_handle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multi_perform)(CURLM*, int*) = nullptr;
    CURLMcode (*multi_poll)(CURLM*, struct curl_waitfd[], unsigned, int, int*) = nullptr;
    CURLMcode (*multi_wakeup)(CURLM*) = nullptr;
    CURLMsg* (*multi_info_read)(CURLM*, int*) = nullptr;
    const char* (*multi_strerror)(CURLMcode) = nullptr;
};

template <typename F>
void Load(void* lib, F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(lib, name));
    if (!f) std::fprintf(stderr, "%s: no %s\n", kLibrary, name);
}

// Opened once, thread-safely (a function-local static), on the first call of any function.
const Curl& Lib() {
    static const Curl curl = [] {
        Curl c;
        void* lib = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            std::fprintf(stderr, "cannot open %s: %s\n", kLibrary, dlerror());
            return c;
        }
        Load(lib, c.global_init, "curl_global_init");
        Load(lib, c.easy_init, "curl_easy_init");
        Load(lib, c.easy_cleanup, "curl_easy_cleanup");
        Load(lib, c.easy_setopt, "curl_easy_setopt");
        Load(lib, c.easy_getinfo, "curl_easy_getinfo");
        Load(lib, c.easy_strerror, "curl_easy_strerror");
        Load(lib, c.multi_init, "curl_multi_init");
        Load(lib, c.multi_cleanup, "curl_multi_cleanup");
        Load(lib, c.multi_setopt, "curl_multi_setopt");
        Load(lib, c.multi_add_handle, "curl_multi_add_handle");
        Load(lib, c.multi_remove_handle, "curl_multi_remove_handle");
        Load(lib, c.multi_perform, "curl_multi_perform");
        Load(lib, c.multi_poll, "curl_multi_poll");
        Load(lib, c.multi_wakeup, "curl_multi_wakeup");
        Load(lib, c.multi_info_read, "curl_multi_info_read");
        Load(lib, c.multi_strerror, "curl_multi_strerror");
        return c;
    }();
    return curl;
}

}  // namespace

extern "C" {

const EngineCurlVarargs* engine_curl_varargs(void) {
    static const EngineCurlVarargs varargs = {Lib().easy_setopt, Lib().easy_getinfo,
                                              Lib().multi_setopt};
    return &varargs;
}

CURLcode curl_global_init(long flags) {
    return Lib().global_init ? Lib().global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() { return Lib().easy_init ? Lib().easy_init() : nullptr; }

void curl_easy_cleanup(CURL* curl) {
    if (Lib().easy_cleanup) Lib().easy_cleanup(curl);
}

const char* curl_easy_strerror(CURLcode code) {
    return Lib().easy_strerror ? Lib().easy_strerror(code) : "libcurl could not be opened";
}

CURLM* curl_multi_init() { return Lib().multi_init ? Lib().multi_init() : nullptr; }

CURLMcode curl_multi_cleanup(CURLM* multi) {
    return Lib().multi_cleanup ? Lib().multi_cleanup(multi) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) {
    return Lib().multi_add_handle ? Lib().multi_add_handle(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) {
    return Lib().multi_remove_handle ? Lib().multi_remove_handle(multi, curl)
                                     : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    return Lib().multi_perform ? Lib().multi_perform(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned extraCount,
                          int timeoutMs, int* ready) {
    return Lib().multi_poll ? Lib().multi_poll(multi, extra, extraCount, timeoutMs, ready)
                            : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
    return Lib().multi_wakeup ? Lib().multi_wakeup(multi) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    return Lib().multi_info_read ? Lib().multi_info_read(multi, left) : nullptr;
}

const char* curl_multi_strerror(CURLMcode code) {
    return Lib().multi_strerror ? Lib().multi_strerror(code) : "libcurl could not be opened";
}

}  // extern "C"
