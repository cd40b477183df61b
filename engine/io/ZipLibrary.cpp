// libzip, opened on its first call (LazyLibrary.h): it and libcrypto, which it pulls in, cost
// every launch about 2 ms (bench/boot.sh), and a launch reads an archive only for an
// application package or an update. Without the library every call fails as libzip reports
// a failure (null, -1), and the error texts say why.

#include <zip.h>

#include <atomic>
#include <mutex>

#include "engine/files/LazyLibrary.h"

namespace {

// The run-time name of libzip 1.x (libzip4 on Debian).
constexpr const char* kLibrary = "libzip.so.4";
// The text the forwarded strerror functions return when the library can't be opened. They look up
// their symbol first, which runs Zip(), so a failed Open has already replaced this initial value
// by the time it is read. The replacement stays valid for the whole process, so callers may keep
// the pointer.
const char* openError = "libzip is not open";

// The static makes the first forwarded call open the library, while other threads arriving then
// wait for the result. A failure is remembered too: the null handle stays, nothing is retried, and
// Symbol returns null for it without printing again.
void* Zip() {
    static void* lib = engine::lazy::Open(kLibrary, &openError);
    return lib;
}

// Older libzip (Debian 12's 1.7.3 among them) fills the two masks of source commands that
// zip_open_from_source (which zip_open calls too) checks in function-local statics on its first
// call, without a lock. A thread that opens while another is between the two stores sees the second
// mask unset, takes a writable source for a read-only one and, asked to create or truncate the
// archive, fails with "Read-only archive" (shell-pack writes its bundles on several threads). Opens
// therefore run one at a time until one has succeeded (a failed one may not have got that far);
// every later one goes straight through.
// Recursive: where this binary's symbols are exported (the sanitizer builds), libzip's own
// zip_open reaches zip_open_from_source through this file's definition, on the same thread.
std::atomic<bool> firstOpenDone{false};
std::recursive_mutex firstOpenMutex;

template <typename Open>
zip_t* FirstOpenAlone(Open open) {
    if (firstOpenDone.load(std::memory_order_acquire)) return open();
    std::lock_guard<std::recursive_mutex> lock(firstOpenMutex);
    zip_t* result = open();
    if (result) firstOpenDone.store(true, std::memory_order_release);
    return result;
}

}  // namespace

// Ties LAZY_FORWARD to Zip. Each use defines one libzip function with its own cached pointer, so a
// symbol is looked up only when first called. FAIL is evaluated in the failing call, which is why
// openError yields its current text; functions without a result pass void(), since the macro
// always returns something. PARAMS and ARGS bring their own parentheses, which keep their commas
// from splitting the macro arguments. As the library isn't linked, a further libzip function needs
// a line here before the engine can call it.
#define FORWARD(RET, NAME, PARAMS, ARGS, FAIL) LAZY_FORWARD(Zip, RET, NAME, PARAMS, ARGS, FAIL)

// Archives.
extern "C" zip_t* zip_open(const char* path, int flags, int* errorp) {
    static const auto fn =
        reinterpret_cast<decltype(&::zip_open)>(engine::lazy::Symbol(Zip(), "zip_open"));
    if (fn) return FirstOpenAlone([&] { return fn(path, flags, errorp); });
    if (errorp) *errorp = ZIP_ER_INTERNAL;
    return nullptr;
}
extern "C" zip_t* zip_open_from_source(zip_source_t* src, int flags, zip_error_t* error) {
    static const auto fn = reinterpret_cast<decltype(&::zip_open_from_source)>(
        engine::lazy::Symbol(Zip(), "zip_open_from_source"));
    if (!fn) return nullptr;
    return FirstOpenAlone([&] { return fn(src, flags, error); });
}
FORWARD(int, zip_close, (zip_t * za), (za), -1)
FORWARD(void, zip_discard, (zip_t * za), (za), void())
FORWARD(zip_int64_t, zip_get_num_entries, (zip_t * za, zip_flags_t flags), (za, flags), -1)
FORWARD(zip_int64_t, zip_name_locate, (zip_t * za, const char* name, zip_flags_t flags),
        (za, name, flags), -1)
FORWARD(void, zip_stat_init, (zip_stat_t * st), (st), void())
FORWARD(int, zip_stat, (zip_t * za, const char* name, zip_flags_t flags, zip_stat_t* st),
        (za, name, flags, st), -1)
FORWARD(int, zip_stat_index, (zip_t * za, zip_uint64_t index, zip_flags_t flags, zip_stat_t* st),
        (za, index, flags, st), -1)
FORWARD(const char*, zip_strerror, (zip_t * za), (za), openError)

// Entries.
FORWARD(zip_file_t*, zip_fopen_index, (zip_t * za, zip_uint64_t index, zip_flags_t flags),
        (za, index, flags), nullptr)
FORWARD(zip_int64_t, zip_fread, (zip_file_t * zf, void* buf, zip_uint64_t n), (zf, buf, n), -1)
FORWARD(int, zip_fclose, (zip_file_t * zf), (zf), -1)
FORWARD(const char*, zip_file_strerror, (zip_file_t * zf), (zf), openError)
FORWARD(zip_int64_t, zip_file_add,
        (zip_t * za, const char* name, zip_source_t* src, zip_flags_t flags),
        (za, name, src, flags), -1)
FORWARD(zip_int64_t, zip_dir_add, (zip_t * za, const char* name, zip_flags_t flags),
        (za, name, flags), -1)
FORWARD(int, zip_set_file_compression,
        (zip_t * za, zip_uint64_t index, zip_int32_t method, zip_uint32_t level),
        (za, index, method, level), -1)
FORWARD(int, zip_file_set_mtime, (zip_t * za, zip_uint64_t index, time_t mtime, zip_flags_t flags),
        (za, index, mtime, flags), -1)
FORWARD(int, zip_file_set_external_attributes,
        (zip_t * za, zip_uint64_t index, zip_flags_t flags, zip_uint8_t opsys,
         zip_uint32_t attributes),
        (za, index, flags, opsys, attributes), -1)

// Sources.
FORWARD(zip_source_t*, zip_source_buffer,
        (zip_t * za, const void* data, zip_uint64_t len, int freep), (za, data, len, freep),
        nullptr)
FORWARD(zip_source_t*, zip_source_buffer_create,
        (const void* data, zip_uint64_t len, int freep, zip_error_t* error),
        (data, len, freep, error), nullptr)
FORWARD(zip_source_t*, zip_source_file,
        (zip_t * za, const char* fname, zip_uint64_t start, zip_int64_t len),
        (za, fname, start, len), nullptr)
FORWARD(zip_source_t*, zip_source_file_create,
        (const char* fname, zip_uint64_t start, zip_int64_t len, zip_error_t* error),
        (fname, start, len, error), nullptr)
FORWARD(void, zip_source_keep, (zip_source_t * src), (src), void())
FORWARD(void, zip_source_free, (zip_source_t * src), (src), void())
FORWARD(int, zip_source_open, (zip_source_t * src), (src), -1)
FORWARD(int, zip_source_close, (zip_source_t * src), (src), -1)
FORWARD(zip_int64_t, zip_source_read, (zip_source_t * src, void* data, zip_uint64_t len),
        (src, data, len), -1)
FORWARD(int, zip_source_seek, (zip_source_t * src, zip_int64_t offset, int whence),
        (src, offset, whence), -1)
FORWARD(zip_int64_t, zip_source_tell, (zip_source_t * src), (src), -1)
FORWARD(int, zip_source_stat, (zip_source_t * src, zip_stat_t* st), (src, st), -1)
FORWARD(int, zip_source_get_file_attributes, (zip_source_t * src, zip_file_attributes_t* a),
        (src, a), -1)
FORWARD(zip_error_t*, zip_source_error, (zip_source_t * src), (src), nullptr)
// Sources of our own (the archive writer's output and entries deflated ahead).
FORWARD(zip_source_t*, zip_source_function_create,
        (zip_source_callback callback, void* ud, zip_error_t* error), (callback, ud, error),
        nullptr)
FORWARD(zip_source_t*, zip_source_function, (zip_t * za, zip_source_callback callback, void* ud),
        (za, callback, ud), nullptr)

// Error values.
FORWARD(void, zip_error_init, (zip_error_t * error), (error), void())
FORWARD(void, zip_error_init_with_code, (zip_error_t * error, int ze), (error, ze), void())
FORWARD(void, zip_error_fini, (zip_error_t * error), (error), void())
FORWARD(const char*, zip_error_strerror, (zip_error_t * error), (error), openError)
FORWARD(void, zip_error_set, (zip_error_t * error, int ze, int se), (error, ze, se), void())
FORWARD(int, zip_error_code_zip, (const zip_error_t* error), (error), ZIP_ER_INTERNAL)
FORWARD(int, zip_error_code_system, (const zip_error_t* error), (error), 0)
FORWARD(zip_int64_t, zip_error_to_data, (const zip_error_t* error, void* data, zip_uint64_t len),
        (error, data, len), -1)
