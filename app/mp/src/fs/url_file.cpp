#include "fs/url_file.h"

#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: CFileURL::Create comes with the libcurl files; no URL file is made yet.
ovix::IFile* CFileURL::Create(uint32_t, const char*) {
    util::LogSeamOnce("FS", "CFileURL::Create");
    return nullptr;
}

}  // namespace ovix::mp
