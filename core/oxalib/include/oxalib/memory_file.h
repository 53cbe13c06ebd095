#pragma once
// A stream file over bytes in memory, made and opened in one call.

#include <cstdint>

#include "oxalib/file.h"

namespace ovix {

// A seekable memory file over `length` bytes at `data`, opened with `mode`: a
// copy of its own when `copy`, else the bytes in place, which the caller keeps
// alive while the file is used. One reference for the caller, or null when it
// could not be made or opened.
IFile* OpenMemoryFile(const void* data, uint64_t length, const char* mode, bool copy);

}  // namespace ovix
