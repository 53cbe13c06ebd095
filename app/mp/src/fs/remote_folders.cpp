#include "fs/remote_folders.h"

#include "services/seam_log.h"

namespace ovix::mp::fs {

namespace {
using Text8 = oxa::strings::fstring<char>;
void NotAvailable(const char* name) { util::LogSeamOnce("FS", name); }
}  // namespace

// SEAM: FtpFileExists comes with the FTP client; until then it answers false.
bool FtpFileExists(const Text8&) {
    NotAvailable("FtpFileExists");
    return false;
}

// SEAM: FtpDirectoryExists comes with the FTP client; until then it answers false.
bool FtpDirectoryExists(const Text8&) {
    NotAvailable("FtpDirectoryExists");
    return false;
}

// SEAM: FtpListDirectory comes with the FTP client; the list stays empty until then.
uint32_t FtpListDirectory(oxa::fs::dir_list& out, const Text8&, uint32_t, uint32_t) {
    NotAvailable("FtpListDirectory");
    out.clear();
    return 0;
}

// SEAM: FtpDeleteFile comes with the FTP client; until then nothing is deleted.
bool FtpDeleteFile(const Text8&) {
    NotAvailable("FtpDeleteFile");
    return false;
}

// SEAM: FtpDeleteTree comes with the FTP client; until then nothing is deleted.
bool FtpDeleteTree(const Text8&, bool) {
    NotAvailable("FtpDeleteTree");
    return false;
}

// SEAM: WebDavFileExists comes with the WebDAV client; until then it answers false.
bool WebDavFileExists(const Text8&) {
    NotAvailable("WebDavFileExists");
    return false;
}

// SEAM: WebDavDirectoryExists comes with the WebDAV client; until then it answers false.
bool WebDavDirectoryExists(const Text8&) {
    NotAvailable("WebDavDirectoryExists");
    return false;
}

// SEAM: WebDavListDirectory comes with the WebDAV client; the list stays empty until then.
uint32_t WebDavListDirectory(oxa::fs::dir_list& out, const Text8&, uint32_t, uint32_t) {
    NotAvailable("WebDavListDirectory");
    out.clear();
    return 0;
}

// SEAM: WebDavDeleteFile comes with the WebDAV client; until then nothing is deleted.
bool WebDavDeleteFile(const Text8&) {
    NotAvailable("WebDavDeleteFile");
    return false;
}

// SEAM: WebDavDeleteTree comes with the WebDAV client; until then nothing is deleted.
bool WebDavDeleteTree(const Text8&, bool) {
    NotAvailable("WebDavDeleteTree");
    return false;
}

}  // namespace ovix::mp::fs
