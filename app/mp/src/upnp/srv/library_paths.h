// The names under which the own media server publishes library files:
// "/dms/lib/", the standard Base64 text of the file's full UTF-8 path, then
// "." and the file name's extension. The web server's "/dms/lib/" directory
// reads them back; what it reads is only a candidate, which the library
// check still has to accept.
//
// Threads: stateless; any thread.
#pragma once

#include <string>
#include <string_view>

namespace ovix::mp::upnp::srv {

constexpr std::string_view kLibraryResourcePrefix = "/dms/lib/";

// The resource path of a library file. The "." always follows the Base64
// text, with an empty extension for a file name without one: the reader
// needs the "." to find the end of the text, so a name without it could
// never be served.
std::string LibraryResourcePath(std::string_view path);

struct SLibraryResource {
    // "lib" at the 6th to 8th characters and a "." after the Base64 text.
    bool library = false;
    // The decoded path; empty when the text is not strict Base64 (whole
    // four-character groups of the standard alphabet) or gives neither a
    // plain absolute path (no NUL, not relative, no "." or ".." part) nor a
    // network source's URL (`scheme://` and no control character).
    std::string path;
    // The text after the "." up to a query's "?", lower-cased (ASCII
    // directly, other letters by the foundation's mapping).
    std::string extension;
    // The path is a network source's URL, not a local file.
    bool network = false;
};

// Reads a request path back. Not a library path: `library` false and the
// rest empty.
SLibraryResource DecodeLibraryResourcePath(std::string_view name);

}  // namespace ovix::mp::upnp::srv
