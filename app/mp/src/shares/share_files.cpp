#include "shares/share_files.h"

#include <string>

#include "services/seam_log.h"
#include "shares/sftp.h"

namespace ovix::mp::smb {

namespace {
void NotAvailable(const char* name) { util::LogSeamOnce("SHARES", name); }
}  // namespace

// SEAM: ParseSmbUrl comes with the SMB client; until then no URL parses.
bool ParseSmbUrl(const char*, uint32_t, oxa::strings::fstring<char>*) {
    NotAvailable("ParseSmbUrl");
    return false;
}

}  // namespace ovix::mp::smb

namespace ovix::mp::fs {

namespace {
void NotAvailable(const char* name) { util::LogSeamOnce("SHARES", name); }
}  // namespace

// SEAM: SmbOpenFile comes with the SMB client; until then no file opens.
ovix::IFile* SmbOpenFile(const Text8&, const char*) {
    NotAvailable("SmbOpenFile");
    return nullptr;
}

// SEAM: SmbFileExists comes with the SMB client; until then it answers false.
bool SmbFileExists(const Text8&) {
    NotAvailable("SmbFileExists");
    return false;
}

// SEAM: SmbDirectoryExists comes with the SMB client; until then it answers false.
bool SmbDirectoryExists(const Text8&) {
    NotAvailable("SmbDirectoryExists");
    return false;
}

// SEAM: SmbListDirectory comes with the SMB client; the list stays empty until then.
uint32_t SmbListDirectory(oxa::fs::dir_list& out, const Text8&, uint32_t, uint32_t) {
    NotAvailable("SmbListDirectory");
    out.clear();
    return 0;
}

// SEAM: SmbDeleteFile comes with the SMB client; until then nothing changes on a share.
bool SmbDeleteFile(const Text8&) {
    NotAvailable("SmbDeleteFile");
    return false;
}

// SEAM: SmbCreateDirectory comes with the SMB client; until then nothing changes on a share.
bool SmbCreateDirectory(const Text8&) {
    NotAvailable("SmbCreateDirectory");
    return false;
}

// SEAM: SmbRemoveDirectory comes with the SMB client; until then nothing changes on a share.
bool SmbRemoveDirectory(const Text8&, bool) {
    NotAvailable("SmbRemoveDirectory");
    return false;
}

// SEAM: SmbRename comes with the SMB client; until then nothing changes on a share.
bool SmbRename(const Text8&, const Text8&) {
    NotAvailable("SmbRename");
    return false;
}

// ---- SFTP ------------------------------------------------------------------

namespace {
std::string SftpUrlText(const Text8& url) { return std::string(url.c_str(), url.length()); }
}  // namespace

ovix::IFile* SftpOpenFile(const Text8& url, const char* mode) {
    return sftp::OpenFile(SftpUrlText(url), mode);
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
