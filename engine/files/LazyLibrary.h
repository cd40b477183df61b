#pragma once
// Shared libraries opened on their first call rather than linked. A library and everything it
// pulls in costs every launch its loading and relocation, and many launches never call it; the
// functions the engine calls are defined in our own code, with the library's names and
// signatures (LAZY_FORWARD below), and forward to it once it is open.

namespace engine::lazy {

// dlopen(soname) for a caller that keeps the handle (a function-local static, so it opens
// once, thread-safely). Null when the library cannot be opened: `error` (when given) and
// standard error say why.
void* Open(const char* soname, const char** error = nullptr);
// The library's function `name`, or null (and a line on standard error) when it lacks it.
void* Symbol(void* lib, const char* name);

}  // namespace engine::lazy

// LAZY_FORWARD(handle function, result type, name, (parameters), (arguments), result without
// the library): defines the C function `name` with its library's signature (the compiler holds
// it to the declaration in the library's header), which looks the real one up on its first call.
#define LAZY_FORWARD(HANDLE, RET, NAME, PARAMS, ARGS, FAIL)                               \
    extern "C" RET NAME PARAMS {                                                          \
        static const auto fn =                                                            \
            reinterpret_cast<decltype(&::NAME)>(::engine::lazy::Symbol(HANDLE(), #NAME)); \
        if (!fn) return FAIL;                                                             \
        return fn ARGS;                                                                   \
    }
