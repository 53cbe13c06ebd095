// The global switch of the web-file layer (HTTP, HTTPS, FTP, FTPS and WebDAV
// files): the network start turns it on, the network stop turns it off unless
// the web files are to keep running. Also the layer's cache of libcurl easy
// handles, so that a series of operations on one server logs in once, and the
// certificate bundle every TLS request trusts.
//
// Threads: SetWebFilesRunning comes from the core's start and stop path only;
// everything else may be called from any thread.
#pragma once

#include <curl/curl.h>

#include <string>

namespace ovix::mp::fs {

// Non-zero starts the layer, zero stops it; starting or stopping twice
// changes nothing.
void SetWebFilesRunning(int running);
bool AreWebFilesRunning();

// A cached easy handle for `key` (scheme "://" host, ":" port when named: the
// whole key is compared), taken out of the cache, or null. The taker owns it
// and must set every per-server option (URL, credentials, port, TLS) again:
// the handle keeps whatever the last user set.
CURL* TakeWebHandle(const std::string& key);
// Puts a handle back under `key`; when one is cached there already the older
// is cleaned up. Null is ignored.
void ReturnWebHandle(const std::string& key, CURL* handle);
// Cleans up every cached handle (the layer's stop, tests).
void ClearWebHandles();

// The PEM bundle handed to libcurl as its CA file on every TLS request;
// empty for libcurl's own bundle.
void SetWebCaFile(const std::string& path);
std::string GetWebCaFile();

}  // namespace ovix::mp::fs
