// The folder operations and file tests on FTP and FTPS servers ("ftp://",
// "ftps://") and on WebDAV servers ("http://", "https://"), as the
// dispatchers call them. They come with the libcurl layer; until then each
// answers false or 0 and says once that it is not available.
//
// Threads: any thread; the caller waits for the answer.
#pragma once

#include <cstdint>

#include "oxalib/fs.h"
#include "oxalib/fstring.h"

namespace ovix::mp::fs {

bool FtpFileExists(const oxa::strings::fstring<char>& url);
bool FtpDirectoryExists(const oxa::strings::fstring<char>& url);
// Empties the list, lists the folder; answers the count.
uint32_t FtpListDirectory(oxa::fs::dir_list& out, const oxa::strings::fstring<char>& url,
                          uint32_t exclude, uint32_t include);
bool FtpDeleteFile(const oxa::strings::fstring<char>& url);
bool FtpDeleteTree(const oxa::strings::fstring<char>& url, bool remove_self);

bool WebDavFileExists(const oxa::strings::fstring<char>& url);
bool WebDavDirectoryExists(const oxa::strings::fstring<char>& url);
uint32_t WebDavListDirectory(oxa::fs::dir_list& out, const oxa::strings::fstring<char>& url,
                             uint32_t exclude, uint32_t include);
bool WebDavDeleteFile(const oxa::strings::fstring<char>& url);
bool WebDavDeleteTree(const oxa::strings::fstring<char>& url, bool remove_self);

}  // namespace ovix::mp::fs
