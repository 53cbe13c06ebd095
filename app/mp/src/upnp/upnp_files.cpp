#include "upnp/upnp_files.h"

#include "services/seam_log.h"

namespace ovix::mp::fs {

namespace {
void NotAvailable(const char* name) { util::LogSeamOnce("UPNP", name); }
}  // namespace

// SEAM: UpnpOpenFile comes with the UPnP control point; until then no file opens.
ovix::IFile* UpnpOpenFile(const oxa::strings::fstring<char>&, const char*) {
    NotAvailable("UpnpOpenFile");
    return nullptr;
}

// SEAM: UpnpFileExists comes with the UPnP control point; until then it answers false.
bool UpnpFileExists(const oxa::strings::fstring<char>&) {
    NotAvailable("UpnpFileExists");
    return false;
}

// SEAM: UpnpDirectoryExists comes with the UPnP control point; until then it answers false.
bool UpnpDirectoryExists(const oxa::strings::fstring<char>&) {
    NotAvailable("UpnpDirectoryExists");
    return false;
}

// SEAM: UpnpListDirectory comes with the UPnP control point; the list stays empty until then.
uint32_t UpnpListDirectory(oxa::fs::dir_list& out, const oxa::strings::fstring<char>&, uint32_t,
                           uint32_t) {
    NotAvailable("UpnpListDirectory");
    out.clear();
    return 0;
}

}  // namespace ovix::mp::fs
