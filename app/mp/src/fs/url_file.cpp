#include "fs/url_file.h"

#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: CFileURL::Create comes with the libcurl URL file; until then no URL file is made.
ovix::IFile* CFileURL::Create(uint32_t, const char*) {
    util::LogSeamOnce("FS", "CFileURL::Create");
    return nullptr;
}

}  // namespace ovix::mp
