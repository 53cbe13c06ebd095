// The folder operations and file tests on FTP and FTPS servers ("ftp://",
// "ftps://") and on WebDAV servers ("http://", "https://"), as the
// dispatchers call them.
//
// FTP runs through libcurl on handles of the web-file layer's cache: the
// request URL is the server root, each command goes as the custom request of
// a listing transfer or as a pre-command, and replies are read through the
// header callback. Per server the layer remembers that it refused
// "OPTS UTF8 ON", that it does not list with MLSD, and when it last failed to
// answer: a server that failed less than 60 s ago is not contacted.
// Credentials come from the URL ("user:pass@", kept for old rows) or from the
// saved entry serving it; an "SSL/TLS" entry requires TLS before the login.
//
// Threads: any thread; the caller waits for the answer. A connection belongs
// to one operation; the per-server records and the handle cache take their
// own locks for look-ups only.
#pragma once

#include <cstdint>
#include <string>

#include "oxalib/fs.h"
#include "oxalib/fstring.h"

namespace ovix::mp::fs {

bool FtpFileExists(const oxa::strings::fstring<char>& url);
bool FtpDirectoryExists(const oxa::strings::fstring<char>& url);
// Empties the list, lists the folder; answers the count ("." and ".."
// included), 0 when the listing failed.
uint32_t FtpListDirectory(oxa::fs::dir_list& out, const oxa::strings::fstring<char>& url,
                          uint32_t exclude, uint32_t include);
// True only when the server answered the DELE (or RMD) with 250.
bool FtpDeleteFile(const oxa::strings::fstring<char>& url);
bool FtpRemoveDirectory(const oxa::strings::fstring<char>& url);
// Deletes the folder's contents (links deleted, never entered), then the
// folder itself with `remove_self`. A failed or empty listing (not even "."
// and "..") fails.
bool FtpDeleteTree(const oxa::strings::fstring<char>& url, bool remove_self);
// 16 for a folder, 8 for a file, 0 when unknown or absent.
uint32_t FtpStat(const oxa::strings::fstring<char>& url, bool no_trailing_slash);

// What the FTP layer remembers of one server (scheme, host and port of the
// URL): read by tests and the reachability check.
struct SFtpServerState {
    bool refusesUtf8 = false;
    bool listsWithList = false;
    bool recentlyFailed = false;
};
SFtpServerState GetFtpServerState(const std::string& url);
// Forgets every server record (tests).
void ForgetFtpServers();

bool WebDavFileExists(const oxa::strings::fstring<char>& url);
bool WebDavDirectoryExists(const oxa::strings::fstring<char>& url);
uint32_t WebDavListDirectory(oxa::fs::dir_list& out, const oxa::strings::fstring<char>& url,
                             uint32_t exclude, uint32_t include);
bool WebDavDeleteFile(const oxa::strings::fstring<char>& url);
bool WebDavDeleteTree(const oxa::strings::fstring<char>& url, bool remove_self);

}  // namespace ovix::mp::fs
