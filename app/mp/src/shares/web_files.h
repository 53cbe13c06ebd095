// The web-file layer: its global switch (the network start turns it on, the
// network stop turns it off unless the web files are to keep running), the
// one process-wide libcurl context with its handle cache, the request options
// every libcurl request of the player sets, and the URL helpers those
// requests share.
//
// Threads: SetWebFilesRunning comes from the core's start and stop path only;
// everything else may be called from any thread (the handle cache and the
// CA file carry their own locks).
#pragma once

#include <cstdint>
#include <string>

typedef void CURL;
typedef void CURLM;

namespace ovix::mp::fs {

// TLS on an FTP control connection ("AUTH TLS" before the login).
enum class ETlsUse {
    kNone,     // a plain connection
    kTry,      // TLS where the server offers it, else plain
    kRequire,  // TLS or nothing: a server without it is never sent the login
};

// How long the layer's stop waits for the goodbyes (QUIT and its reply) of
// the connections it ends: a stop bounded whatever a server does.
inline constexpr int64_t kWebGoodbyeBoundMs = 1000;

// Non-zero starts the layer, zero stops it; starting or stopping twice
// changes nothing.
void SetWebFilesRunning(int running);
bool AreWebFilesRunning();

// libcurl's global set-up, made once on first use; false when it failed, and
// then no transfer starts.
bool WebLibraryReady();

// A PEM bundle every request trusts instead of the system's (the host's
// --ca-file); empty for the system's bundle.
void SetWebCaFile(const std::string& path);
std::string GetWebCaFile();

// The options every libcurl request of the player sets: the sockets listed
// for the quit (services/curl_sockets.h), redirects followed
// (at most 8, only to http and https), 25 s to connect and for each FTP
// reply, the peer's certificate and name verified (against the CA file when
// one is set), TLS on FTP as `tls` says. The authentication offered depends
// on `url`'s scheme: over plain http:// every method but Basic, so a password
// never crosses the wire in clear; Basic as well only over https://.
void SetCurlOptions(CURL* easy, const char* url, ETlsUse tls, bool no_user_agent);

// The parts of a URL, credentials as written ("user:password", or empty).
struct SUrlParts {
    std::string scheme;       // lower case
    std::string credentials;  // as written, still percent-encoded
    std::string host;         // lower case; an IPv6 host in brackets
    uint16_t port = 0;        // 0 when the URL names none
    std::string path;         // "/" when none
};
// True when `url` has a scheme and a non-empty host. Backslashes count as
// slashes.
bool SplitUrl(const std::string& url, SUrlParts& parts);
// The server of a URL: scheme, "://" and host as SplitUrl finds them (no
// credentials, port or path). False, `out` untouched, when it finds no host.
bool GetBaseUrl(const std::string& url, std::string& out);
// scheme "://", then "credentials@" when there are credentials, the host,
// ":port" when the port is not 0, then the path: nothing for an empty path
// or a lone "/", a path starting with "/" as it is, any other after a "/".
// Nothing is encoded. False, `out` untouched, when scheme or host is empty.
bool ComposeUrl(const std::string& scheme, const std::string& credentials, const std::string& host,
                uint16_t port, const std::string& path, std::string& out);
// The port a scheme uses when a URL names none (0 for an unknown scheme).
uint16_t DefaultPortOf(const std::string& scheme);
// The URL without its credentials: what is shown, logged and exported.
std::string UrlWithoutCredentials(const std::string& url);

// The handle cache: a handle pair (an easy handle and the multi handle it
// was added to, or null) parked by a finished owner for the next request to
// the same server. The key is scheme://host:port (HandleKeyOf), compared as a
// whole, so FTP and WebDAV of one host, or two ports, never share a pair. The
// taker sets credentials, port and TLS again (RefreshTakenHandle): a parked
// handle keeps whatever its last owner set.
std::string HandleKeyOf(const std::string& url);
bool TakeWebHandle(const std::string& key, CURL** easy, CURLM** multi);
// Parks the pair under `key` (removing the easy handle from its multi
// handle); a pair parked there already is destroyed.
void ReturnWebHandle(const std::string& key, CURL* easy, CURLM* multi);
// Sets the credentials (none when empty), the port (the URL's, 0 when none)
// and the FTP TLS demand on a handle, whatever it had.
void RefreshTakenHandle(CURL* easy, const std::string& credentials, uint16_t port, ETlsUse tls);
// Destroys every parked pair older than `max_age_ms` (0: all); the number
// left. Neither this nor a return waits on a server: a connection that may
// still be logged in ends (QUIT and its reply) on a worker thread.
size_t SweepWebHandles(int64_t max_age_ms);
// Destroys a pair of the player's (the easy handle in `multi`, or a lone
// handle) the same way, without waiting on its server.
void DiscardWebHandles(CURL* easy, CURLM* multi);
// The cache for callers that run one easy handle at a time (the FTP
// commands and listings): lone handles, parked apart from the pairs of the
// same key (an easy handle moved into or out of a multi handle loses its
// connection). Null when none is parked under `key`.
CURL* TakeWebHandle(const std::string& key);
void ReturnWebHandle(const std::string& key, CURL* easy);
// Every parked pair destroyed, and the wait until every connection handed
// to the worker has ended (the layer's stop, tests), at most `limit_ms`:
// false when a server's goodbye was still unanswered then (left to end with
// the program, logged).
bool ClearWebHandles(int64_t limit_ms = kWebGoodbyeBoundMs);

}  // namespace ovix::mp::fs
