// Servers a network file lost while it was read: the connection closed
// under a read, or a read got nothing for the bound below. The network
// files (SMB, SFTP, web and FTP) note the loss by the file's URL; the
// player asks, when a network track stops before its end, whether its
// server was lost while it played, to say so instead of moving on without
// a word. Servers are told apart by host name (or address), without port
// or login.
//
// Threads: any; one mutex guards the table, which keeps the latest few
// hosts.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp::util {

// How long a read of a network file may wait without a byte before its
// server counts as lost.
inline constexpr int64_t kNetworkReadBoundMs = 10000;
// A read whose connection broke in the middle of a file connects again up
// to this many times, this far apart, before its server counts as lost: a
// server restarted within that time is read on where the read stood. Every
// network file that reconnects keeps this one rule.
inline constexpr int kNetworkReconnects = 10;
inline constexpr int64_t kNetworkReconnectPauseMs = 1000;

// The host of a URL ("smb://user@host\share\file" gives "host"); empty for
// a text without "://" or without a host.
std::string UrlHost(const std::string& url);
// A read of `url` found its server gone, now.
void NoteLostServer(const std::string& url);
// Whether a read from the host of `url` found it gone at or after
// `since_ms` (the monotonic clock's milliseconds).
bool ServerLostSince(const std::string& url, int64_t since_ms);
// A track of a media server ("upnp://UDN/...") is read from `read_url`;
// `name` is what the user knows the server by (empty: its host).
void NoteServerOfUrl(const std::string& url, const std::string& read_url, const std::string& name);
// The server of `url` as the user is told of it: a media server's noted
// name, else the host; empty for a text without a host.
std::string ServerName(const std::string& url);

}  // namespace ovix::mp::util
