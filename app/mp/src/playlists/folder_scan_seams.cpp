// The folder scan is being built beside the source jobs; until it lands its
// entry points answer "nothing scanned" and log once.
#include "playlists/folder_scan.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: NextLibrarySourceId comes with the folder scan.
uint32_t NextLibrarySourceId() {
    MP_SEAM("NextLibrarySourceId");
    return 0;
}

// SEAM: CreateSourceRecord comes with the folder scan.
bool CreateSourceRecord(CPlayList&, uint32_t, const char*) {
    MP_SEAM("CreateSourceRecord");
    return false;
}

// SEAM: InitScanContext comes with the folder scan.
void InitScanContext(SScanContext&) { MP_SEAM("InitScanContext"); }

// SEAM: ScanSourceFolder comes with the folder scan.
bool ScanSourceFolder(CPlayList&, SScanContext&, const std::string&, bool, const SSourceRecord*) {
    MP_SEAM("ScanSourceFolder");
    return false;
}

// SEAM: ScanFolder comes with the folder scan.
bool ScanFolder(SScanContext&, const std::string&, int32_t) {
    MP_SEAM("ScanFolder");
    return false;
}

// SEAM: FinishScanContext comes with the folder scan.
void FinishScanContext(SScanContext&) { MP_SEAM("FinishScanContext"); }

}  // namespace ovix::mp
