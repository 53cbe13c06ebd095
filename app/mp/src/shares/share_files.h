// The file operations of the network shares on SMB and SFTP paths, as the
// media sources' dispatchers call them: the SMB ones over the SMB client
// (smb_client.h), the SFTP ones over the SFTP client. A failure answers null,
// false or 0.
//
// SMB operations take the share path that ParseSmbUrl makes of an "smb://"
// URL ("server\share\rest"); SFTP operations take the "sftp://" URL.
//
// Threads: any thread; the caller waits for the answer.
#pragma once

#include <cstdint>

#include "oxalib/file.h"
#include "oxalib/fs.h"
#include "oxalib/fstring.h"
#include "util/places/open_failure.h"

namespace ovix::mp::smb {

// True when `url` begins with "smb://" and something follows; `out` (when
// not null) gets what follows with every '/' turned into '\'. `length` is the
// URL's length or 0 for the whole text.
bool ParseSmbUrl(const char* url, uint32_t length, oxa::strings::fstring<char>* out);

}  // namespace ovix::mp::smb

namespace ovix::mp::fs {

using Text8 = oxa::strings::fstring<char>;

// A new open file owned by the caller, or null, with the reason in `why`
// when given (as for SftpOpenFile).
ovix::IFile* SmbOpenFile(const Text8& share_path, const char* mode,
                         util::EOpenFailure* why = nullptr);
bool SmbFileExists(const Text8& share_path);
bool SmbDirectoryExists(const Text8& share_path);
// Empties the list, fills it with the folder's entries; answers the count.
uint32_t SmbListDirectory(oxa::fs::dir_list& out, const Text8& share_path, uint32_t exclude,
                          uint32_t include);
bool SmbDeleteFile(const Text8& share_path);
bool SmbCreateDirectory(const Text8& share_path);
bool SmbRemoveDirectory(const Text8& share_path, bool remove_folder);
bool SmbRename(const Text8& from, const Text8& to);

ovix::IFile* SftpOpenFile(const Text8& url, const char* mode, util::EOpenFailure* why = nullptr);
bool SftpFileExists(const Text8& url);
bool SftpDirectoryExists(const Text8& url);
uint32_t SftpListDirectory(oxa::fs::dir_list& out, const Text8& url, uint32_t exclude,
                           uint32_t include);
bool SftpDeleteFile(const Text8& url);
bool SftpCreateDirectory(const Text8& url);
bool SftpRemoveDirectory(const Text8& url, bool remove_folder);
bool SftpRename(const Text8& from, const Text8& to);

}  // namespace ovix::mp::fs
