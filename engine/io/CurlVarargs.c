/* Stand-ins for libcurl's variadic functions (CurlVarargs.h). */

/* The stand-ins are defined here under libcurl's names: its type-checking macros would take
 * their place. */
#define CURL_DISABLE_TYPECHECK

#include "engine/io/CurlVarargs.h"

#include <stdarg.h>

/* An option's value, read as the type of the option's class. */
typedef void (*AnyFunction)(void);

// libcurl numbers its options in blocks of 10000, one block per value type, so the number alone
// tells how to read the argument. CURLOPT_MAXREDIRS is 68 and is read as a long; CURLOPT_URL is
// 10002 and is read as a pointer.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    const struct EngineCurlVarargs* lib = engine_curl_varargs();
    // Null when libcurl could not be opened; the caller then gets an ordinary error code instead
    // of a call through a null pointer.
    if (!lib->easy_setopt) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode r;
    // The tests run from the lowest class upwards, so each needs just its upper bound.
    if (option < CURLOPTTYPE_OBJECTPOINT) r = lib->easy_setopt(curl, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        r = lib->easy_setopt(curl, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        r = lib->easy_setopt(curl, option, va_arg(args, AnyFunction));
    else if (option < CURLOPTTYPE_BLOB)
        r = lib->easy_setopt(curl, option, va_arg(args, curl_off_t));
    else r = lib->easy_setopt(curl, option, va_arg(args, struct curl_blob*));
    va_end(args);
    return r;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    const struct EngineCurlVarargs* lib = engine_curl_varargs();
    if (!lib->easy_getinfo) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    CURLcode r;
    // The type sits in bits of the info value itself. The argument is where the result gets
    // written, hence a pointer in each case.
    switch (info & CURLINFO_TYPEMASK) {
        case CURLINFO_STRING:
            r = lib->easy_getinfo(curl, info, va_arg(args, char**));
            break;
        case CURLINFO_LONG:
            r = lib->easy_getinfo(curl, info, va_arg(args, long*));
            break;
        case CURLINFO_DOUBLE:
            r = lib->easy_getinfo(curl, info, va_arg(args, double*));
            break;
        case CURLINFO_SOCKET:
            r = lib->easy_getinfo(curl, info, va_arg(args, curl_socket_t*));
            break;
        case CURLINFO_OFF_T:
            r = lib->easy_getinfo(curl, info, va_arg(args, curl_off_t*));
            break;
        default:
            r = lib->easy_getinfo(curl, info, va_arg(args, void*));
            break;  // lists, pointers
    }
    va_end(args);
    return r;
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
    const struct EngineCurlVarargs* lib = engine_curl_varargs();
    // CURLMcode has no counterpart of CURLE_FAILED_INIT, so the internal error stands for it.
    if (!lib->multi_setopt) return CURLM_INTERNAL_ERROR;
    va_list args;
    va_start(args, option);
    CURLMcode r;
    // Multi options use the same numbering. No blob class is told apart here: whatever starts at
    // CURLOPTTYPE_OFF_T is read as curl_off_t.
    if (option < CURLOPTTYPE_OBJECTPOINT) r = lib->multi_setopt(multi, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        r = lib->multi_setopt(multi, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        r = lib->multi_setopt(multi, option, va_arg(args, AnyFunction));
    else r = lib->multi_setopt(multi, option, va_arg(args, curl_off_t));
    va_end(args);
    return r;
}
