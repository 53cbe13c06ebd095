#include "shares/share_files.h"

#include "services/seam_log.h"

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

// SEAM: SftpOpenFile comes with the SFTP client; until then no file opens.
ovix::IFile* SftpOpenFile(const Text8&, const char*) {
    NotAvailable("SftpOpenFile");
    return nullptr;
}

// SEAM: SftpFileExists comes with the SFTP client; until then it answers false.
bool SftpFileExists(const Text8&) {
    NotAvailable("SftpFileExists");
    return false;
}

// SEAM: SftpDirectoryExists comes with the SFTP client; until then it answers false.
bool SftpDirectoryExists(const Text8&) {
    NotAvailable("SftpDirectoryExists");
    return false;
}

// SEAM: SftpListDirectory comes with the SFTP client; the list stays empty until then.
uint32_t SftpListDirectory(oxa::fs::dir_list& out, const Text8&, uint32_t, uint32_t) {
    NotAvailable("SftpListDirectory");
    out.clear();
    return 0;
}

// SEAM: SftpDeleteFile comes with the SFTP client; until then nothing changes on the server.
bool SftpDeleteFile(const Text8&) {
    NotAvailable("SftpDeleteFile");
    return false;
}

// SEAM: SftpCreateDirectory comes with the SFTP client; until then nothing changes on the server.
bool SftpCreateDirectory(const Text8&) {
    NotAvailable("SftpCreateDirectory");
    return false;
}

// SEAM: SftpRemoveDirectory comes with the SFTP client; until then nothing changes on the server.
bool SftpRemoveDirectory(const Text8&, bool) {
    NotAvailable("SftpRemoveDirectory");
    return false;
}

// SEAM: SftpRename comes with the SFTP client; until then nothing changes on the server.
bool SftpRename(const Text8&, const Text8&) {
    NotAvailable("SftpRename");
    return false;
}

}  // namespace ovix::mp::fs
