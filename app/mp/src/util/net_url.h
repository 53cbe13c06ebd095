// Network URLs as the FTP, SFTP and WebDAV sources take them apart, and the
// saved network entries those sources read their credentials from.
//
// A saved entry serves a URL only when scheme, host and port are equal (the
// scheme and host without regard to ASCII case, a missing port read as the
// scheme's default) and the entry's path is a whole-segment prefix of the
// URL's path: "sftp://nas" never serves "sftp://nas.evil.example", and an
// entry without a host ("?" and "0.0.0.0" included) serves nothing.
//
// Threads: SplitNetUrl and NetEntryServesUrl are stateless; the entry store
// takes its own lock and hands out copies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/net_entry.h"

namespace ovix::mp::util {

struct SNetUrl {
    std::string scheme;       // lower case, without "://"
    std::string credentials;  // what stood before "@" (login[:password]); may be empty
    std::string host;         // as written; an IPv6 host keeps its brackets
    uint16_t port = 0;        // 0 when the URL names none
    std::string path;         // begins with "/"; "/" when the URL names none
};

// False for a text without "://", with an empty scheme, an unreadable port
// or a CR, LF or NUL anywhere (such a text never reaches a command).
bool SplitNetUrl(const std::string& url, SNetUrl& out);
// 21 for ftp, 990 for ftps, 22 for sftp, 80 for http, 443 for https, 445 for
// smb, else 0.
uint16_t DefaultPortOf(const std::string& scheme);
// scheme "://" host, then ":" port when the URL names one: the text a
// connection cache keys on and log lines show (never a password).
std::string ServerKeyOf(const SNetUrl& url);

// The saved entries the network sources read. The database fills the store
// when it loads its entries and keeps it in step when one is saved or deleted.
void PutKnownNetEntry(const SNetInfo& entry);
void RemoveKnownNetEntry(uint32_t id);
NetInfoList KnownNetEntries();
// The entry serving `url`: the one whose id equals the id of `url`'s scheme,
// host and port when there is one, else the first in ascending id order that
// serves it (NetEntryServesUrl, util/net_entry.h).
std::optional<SNetInfo> FindNetEntryForUrl(const std::string& url);

}  // namespace ovix::mp::util
