// A libcurl transfer's sockets, made and closed by the player and listed for
// the quit while open (services/net_quit.h): a server that accepted and never
// answers holds a listing, a read, a page or a goodbye no longer than the quit.
//
// Threads: any (the transfer's own).
#pragma once

#include <curl/curl.h>

namespace ovix::mp::util {

// Sets the handle's socket open and close callbacks to the listed ones.
void ListCurlSocketsForQuit(CURL* easy);

}  // namespace ovix::mp::util
