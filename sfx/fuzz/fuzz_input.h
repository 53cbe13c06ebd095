// Shared pieces of the fuzz targets: the fuzzed bytes as a stream file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "oxalib/file.h"

namespace sfx_fuzz {

// A new seekable file over a copy of `data` (count 1, owned by the caller),
// null when it could not be opened.
inline ovix::IFile* OpenBytes(const uint8_t* data, size_t size) {
    auto* file = new ovix::CFileMemoryStatic;
    static uint8_t empty = 0;
    ovix::SFileMemoryArgs args{
        48, 1, "fuzz", 0, size != 0 ? const_cast<uint8_t*>(data) : &empty, size, nullptr};
    if (file->Open(&args, "rb", ovix::kFileSeekable) != 0) {
        file->Release();
        return nullptr;
    }
    return file;
}

}  // namespace sfx_fuzz
