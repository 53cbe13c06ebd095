// libcurl, opened the first time the player fetches from the web (a stream,
// a WebDAV or FTP folder, a media server's listing, an online service).
// Linked into the program, it brought 22 libraries no other part needs
// (Kerberos, LDAP, GnuTLS, RTMP, nghttp2 and theirs) into every start: each
// was loaded, initialised and searched for symbols, about 5 ms before
// anything, web or not. The calls the player makes are defined here and go
// to the library's own functions, looked up once; without the library each
// answers as libcurl does when it cannot work (no handle, a failed
// initialisation) and the log says why once.
#include <curl/curl.h>

#include <cstdarg>

#include "services/late_library.h"

namespace {

constexpr char kLibrary[] = "libcurl.so.4";

void* CurlLibrary() {
    static void* const handle = ovix::mp::util::OpenLibraryAtFirstUse(
        kLibrary, "WEB", "nothing can be fetched from the web");
    return handle;
}

// The library's function `name` of the type `Fn`, or null.
template <typename Fn>
Fn ResolveCurlCall(const char* name) {
    return reinterpret_cast<Fn>(
        ovix::mp::util::LibraryFunction(CurlLibrary(), kLibrary, "WEB", name));
}

}  // namespace

#define KESTROV_CURL_CALL(...) KESTROV_LATE_CALL(ResolveCurlCall, __VA_ARGS__)
#define KESTROV_CURL_VOID return

extern "C" {

KESTROV_CURL_CALL(CURLcode, curl_global_init, (long flags), (flags), return CURLE_FAILED_INIT)
KESTROV_CURL_CALL(CURL*, curl_easy_init, (void), (), return nullptr)
KESTROV_CURL_CALL(void, curl_easy_cleanup, (CURL * curl), (curl), KESTROV_CURL_VOID)
KESTROV_CURL_CALL(CURLcode, curl_easy_perform, (CURL * curl), (curl), return CURLE_FAILED_INIT)
KESTROV_CURL_CALL(CURLcode, curl_easy_pause, (CURL * curl, int bitmask), (curl, bitmask),
                  return CURLE_FAILED_INIT)
KESTROV_CURL_CALL(const char*, curl_easy_strerror, (CURLcode code), (code),
                  return "Failed initialization")
KESTROV_CURL_CALL(struct curl_slist*, curl_slist_append,
                  (struct curl_slist * list, const char* data), (list, data), return nullptr)
KESTROV_CURL_CALL(void, curl_slist_free_all, (struct curl_slist * list), (list), KESTROV_CURL_VOID)
KESTROV_CURL_CALL(void, curl_free, (void* p), (p), KESTROV_CURL_VOID)
KESTROV_CURL_CALL(CURLM*, curl_multi_init, (void), (), return nullptr)
KESTROV_CURL_CALL(CURLMcode, curl_multi_cleanup, (CURLM * multi), (multi), return CURLM_BAD_HANDLE)
KESTROV_CURL_CALL(CURLMcode, curl_multi_add_handle, (CURLM * multi, CURL* curl), (multi, curl),
                  return CURLM_BAD_HANDLE)
KESTROV_CURL_CALL(CURLMcode, curl_multi_remove_handle, (CURLM * multi, CURL* curl), (multi, curl),
                  return CURLM_BAD_HANDLE)
KESTROV_CURL_CALL(CURLMcode, curl_multi_perform, (CURLM * multi, int* running), (multi, running),
                  return CURLM_BAD_HANDLE)
KESTROV_CURL_CALL(CURLMcode, curl_multi_poll,
                  (CURLM * multi, struct curl_waitfd extra_fds[], unsigned int extra_nfds,
                   int timeout_ms, int* ret),
                  (multi, extra_fds, extra_nfds, timeout_ms, ret), return CURLM_BAD_HANDLE)
KESTROV_CURL_CALL(CURLMcode, curl_multi_wakeup, (CURLM * multi), (multi), return CURLM_BAD_HANDLE)
KESTROV_CURL_CALL(CURLMcode, curl_multi_timeout, (CURLM * multi, long* milliseconds),
                  (multi, milliseconds), return CURLM_BAD_HANDLE)
KESTROV_CURL_CALL(CURLMsg*, curl_multi_info_read, (CURLM * multi, int* msgs_in_queue),
                  (multi, msgs_in_queue), return nullptr)
KESTROV_CURL_CALL(CURLU*, curl_url, (void), (), return nullptr)
KESTROV_CURL_CALL(void, curl_url_cleanup, (CURLU * url), (url), KESTROV_CURL_VOID)
KESTROV_CURL_CALL(CURLUcode, curl_url_get,
                  (CURLU * url, CURLUPart what, char** part, unsigned int flags),
                  (url, what, part, flags), return CURLUE_BAD_HANDLE)
KESTROV_CURL_CALL(CURLUcode, curl_url_set,
                  (CURLU * url, CURLUPart what, const char* part, unsigned int flags),
                  (url, what, part, flags), return CURLUE_BAD_HANDLE)

// An option takes one argument, of the type its number's range names; it
// goes on as that type, as the library reads it.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    using Fn = CURLcode (*)(CURL*, CURLoption, ...);
    static const auto real = ResolveCurlCall<Fn>("curl_easy_setopt");
    if (real == nullptr) return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, option);
    CURLcode code;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        code = real(curl, option, va_arg(arguments, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        code = real(curl, option, va_arg(arguments, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        code = real(curl, option, va_arg(arguments, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        code = real(curl, option, va_arg(arguments, curl_off_t));
    else
        code = real(curl, option, va_arg(arguments, void*));
    va_end(arguments);
    return code;
}

// Every information's argument is where its answer goes.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    using Fn = CURLcode (*)(CURL*, CURLINFO, ...);
    static const auto real = ResolveCurlCall<Fn>("curl_easy_getinfo");
    if (real == nullptr) return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, info);
    void* answer = va_arg(arguments, void*);
    va_end(arguments);
    return real(curl, info, answer);
}

}  // extern "C"
