/*
 * Adapts path-based file operations to two backends: share paths go on to the SMB functions as C
 * strings, SFTP URLs are first copied into a std::string. Its own work is turning an smb URL into
 * the share path that the SMB wrappers expect, so a caller does that step before using them. The
 * wrappers keep no state and pass results through, except the existence checks, which reduce an
 * attribute word to one bit.
 */
#include "shares/share_files.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "shares/sftp.h"
#include "shares/smb_client.h"

namespace ovix::mp::smb {

bool ParseSmbUrl(const char* url, uint32_t length, oxa::strings::fstring<char>* out) {
    if (url == nullptr || strncasecmp(url, "smb://", 6) != 0) return false;
    if (out == nullptr) return true;
    const size_t total = length != 0 ? length : std::strlen(url);
    // The guard keeps the unsigned subtraction from wrapping when the given length is shorter than
    // the prefix; the text is then empty and the answer false.
    std::string unc(url + 6, total > 6 ? total - 6 : 0);
    for (char& c : unc) {
        if (c == '/') c = '\\';
    }
    out->assign(unc.data(), static_cast<std::uint32_t>(unc.size()));
    return !unc.empty();
}

}  // namespace ovix::mp::smb

namespace ovix::mp::fs {

ovix::IFile* SmbOpenFile(const Text8& share_path, const char* mode, util::EOpenFailure* why) {
    return smb::OpenFile(share_path.c_str(), mode, why);
}

// An attribute word of 0 has neither kind bit, so this check and the directory one both answer
// false for it.
bool SmbFileExists(const Text8& share_path) {
    return (smb::GetAttributes(share_path.c_str()) & oxa::fs::kind_file) != 0;
}

bool SmbDirectoryExists(const Text8& share_path) {
    return (smb::GetAttributes(share_path.c_str()) & oxa::fs::kind_directory) != 0;
}

uint32_t SmbListDirectory(oxa::fs::dir_list& out, const Text8& share_path, uint32_t exclude,
                          uint32_t include) {
    return smb::ListDirectory(out, share_path.c_str(), exclude, include);
}

bool SmbDeleteFile(const Text8& share_path) { return smb::DeleteFile(share_path.c_str()); }

bool SmbCreateDirectory(const Text8& share_path) {
    return smb::CreateDirectory(share_path.c_str());
}

bool SmbRemoveDirectory(const Text8& share_path, bool remove_folder) {
    // Without the folder itself: empty it, keep it.
    return remove_folder ? smb::RemoveDirectory(share_path.c_str())
                         : smb::DeleteTree(share_path.c_str(), false);
}

bool SmbRename(const Text8& from, const Text8& to) { return smb::Rename(from.c_str(), to.c_str()); }

// ---- SFTP ------------------------------------------------------------------

namespace {
// Built from pointer and length, so a zero byte inside the text does not cut it.
std::string SftpUrlText(const Text8& url) { return std::string(url.c_str(), url.length()); }
}  // namespace

ovix::IFile* SftpOpenFile(const Text8& url, const char* mode, util::EOpenFailure* why) {
    return sftp::OpenFile(SftpUrlText(url), mode, why);
}

bool SftpFileExists(const Text8& url) { return sftp::FileExists(SftpUrlText(url)); }

bool SftpDirectoryExists(const Text8& url) { return sftp::DirectoryExists(SftpUrlText(url)); }

uint32_t SftpListDirectory(oxa::fs::dir_list& out, const Text8& url, uint32_t exclude,
                           uint32_t include) {
    return sftp::ListDirectory(out, SftpUrlText(url), exclude, include);
}

bool SftpDeleteFile(const Text8& url) { return sftp::DeleteFile(SftpUrlText(url)); }

bool SftpCreateDirectory(const Text8& url) { return sftp::CreateDirectory(SftpUrlText(url)); }

bool SftpRemoveDirectory(const Text8& url, bool remove_folder) {
    return sftp::DeleteDirectory(SftpUrlText(url), remove_folder);
}

bool SftpRename(const Text8& from, const Text8& to) {
    return sftp::RenameFile(SftpUrlText(from), SftpUrlText(to));
}

}  // namespace ovix::mp::fs
