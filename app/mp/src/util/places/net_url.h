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

#include "util/places/net_entry.h"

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
// The URL of a name a folder's listing gave: the folder's URL, one "/", the
// name.
std::string ChildUrl(const std::string& folder, const std::string& name);

// Takes the login out of a URL as the account form takes a typed one into
// its fields: "user[:password]@" before the host (the last "@" of the
// authority ends it, so a user name written with an "@" stays whole) leaves
// `url`, which keeps scheme, host, port and path, and `login` and `password`
// get its two parts percent-decoded (RFC 3986: a ":" or "@" of either is
// written "%3A", "%40"). `password_given` (when not null) tells whether a
// ":" and a password stood there at all. False, nothing changed, for a text
// without a login.
bool TakeUrlLogin(std::string& url, std::string& login, std::string& password,
                  bool* password_given = nullptr);
// Whether the network sources read the logins of the URL's scheme from
// the logins below and the saved entries: smb, sftp, ftp, ftps, http, https.
bool IsLoginScheme(const std::string& url);

// The logins of URLs the user opened: an SNetInfo for the URL's server
// (scheme, host and port; an SMB server by "smb://host") with the login and
// password, kept in memory for the run and never stored, listed or logged.
// The credential look-ups take one before the saved entries, since the user
// typed it last; a saved entry put for the same server later takes its
// place. `url` is the URL without its login.
void PutUrlLogin(const std::string& url, const std::string& login, const std::string& password);
// The URL login serving `url` by the saved entries' rule (NetEntryServesUrl).
std::optional<SNetInfo> FindUrlLogin(const std::string& url);
void ForgetUrlLogins();
// For a URL of a login scheme (IsLoginScheme) that carries a login: takes
// it out (TakeUrlLogin), keeps a non-empty one as above (a user name
// without a password only when no saved entry serves the URL), and answers
// the URL without it. Any other text comes back as it is.
std::string TakeUrlLoginForRun(const std::string& url);

// The URL form of an entry's address: an SMB host stored by its name alone
// ("nas", "nas\music") as "smb://nas/music"; any other address as it is.
std::string NetEntryUrl(const SNetInfo& entry);

// The saved entries the network sources read. The database fills the store
// when it loads its entries and keeps it in step when one is saved or deleted.
void PutKnownNetEntry(const SNetInfo& entry);
void RemoveKnownNetEntry(uint32_t id);
NetInfoList KnownNetEntries();
// The entry serving `url`: a URL login (above) first; then the one whose id equals the id of
// `url`'s scheme, host and port when there is one, else the first in ascending id order that serves
// it (NetEntryServesUrl, util/places/net_entry.h).
std::optional<SNetInfo> FindNetEntryForUrl(const std::string& url);
// The same among the saved entries alone.
std::optional<SNetInfo> FindSavedNetEntryForUrl(const std::string& url);

}  // namespace ovix::mp::util
