// The URL file: HTTP, HTTPS, FTP and FTPS files and internet-radio streams
// read through libcurl, opened by the dispatchers for source kinds 3 and 5.
// It is not built yet: Create makes nothing, so those paths fall back to the
// local open, which finds nothing by such a name.
//
// Threads: any thread.
#pragma once

#include <cstdint>

#include "oxalib/file.h"

namespace ovix::mp {

class CFileURL {
public:
    // A new unopened URL file (count 1) that keeps `attached` for
    // GetAttachedText, or null.
    static ovix::IFile* Create(uint32_t create_flags, const char* attached);
};

}  // namespace ovix::mp
