#pragma once
/* libcurl's functions that take an option or information value through "...": opened with the
 * rest of libcurl (CurlLibrary.cpp), forwarded by CurlVarargs.c. Their stand-ins are written in
 * C, as libcurl's own are: C lets va_start name the enumeration the option is declared as, and
 * each value is read back as the type its option class says (long, object or function pointer,
 * curl_off_t), which is what libcurl reads on the other side. */

#include <curl/curl.h>

#ifdef __cplusplus
extern "C" {
#endif

struct EngineCurlVarargs {
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    CURLMcode (*multi_setopt)(CURLM*, CURLMoption, ...);
};

/* libcurl's functions, null where it could not be opened (opened on the first call). */
const struct EngineCurlVarargs* engine_curl_varargs(void);

#ifdef __cplusplus
}
#endif
