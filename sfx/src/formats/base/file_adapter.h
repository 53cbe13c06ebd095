// The one bridge from the engine's stream file (ovix::IFile) to the read, seek, tell and size
// calls of the C decoding libraries. Every library hands back an opaque pointer and numbers its
// seek origins as C does (0 from the start, 1 from the current position, 2 from the end), while
// the stream file numbers them begin, end, current; the mapping lives here once.
//
// What each library expects on a short read, an error or an unknown origin differs (a byte
// count, a status, an error code), so each keeps a thin wrapper with its own convention over
// these calls. Header-only and free of the engine's sample type, so the APE decoder (compiled
// once for both engine builds) can use it too.
//
// Threads: the caller's; the file is used by one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>

#include "oxalib/file.h"

namespace ovix::file_adapter {

static_assert(SEEK_SET == 0 && SEEK_CUR == 1 && SEEK_END == 2,
              "the libraries' origin numbers are the C ones");

// The most one read asks for: the largest length that stays positive as a signed 32-bit count,
// which is what several of the libraries answer with.
inline constexpr uint32_t kMaxRead = 0x7FFFFFFFu;

// The file behind a library's opaque pointer.
inline IFile* FileOf(void* opaque) { return static_cast<IFile*>(opaque); }

// The stream file's origin for a C origin (SEEK_SET, SEEK_CUR, SEEK_END); false for any other.
inline bool OriginOf(int whence, int32_t* origin) {
    switch (whence) {
        case SEEK_SET:
            *origin = kSeekBegin;
            return true;
        case SEEK_CUR:
            *origin = kSeekCurrent;
            return true;
        case SEEK_END:
            *origin = kSeekEnd;
            return true;
        default:
            return false;
    }
}

// Bytes read into `buffer`, at most `bytes` and at most kMaxRead; 0 at the end, on an error, or
// without a file or buffer.
inline uint32_t Read(IFile* file, void* buffer, uint64_t bytes) {
    if (file == nullptr || buffer == nullptr) return 0;
    return file->Read(buffer, bytes > kMaxRead ? kMaxRead : static_cast<uint32_t>(bytes));
}

// Moves by `offset` from a C origin; false without a file, for another origin or when the file
// refuses.
inline bool Seek(IFile* file, int64_t offset, int whence) {
    int32_t origin;
    if (file == nullptr || !OriginOf(whence, &origin)) return false;
    return file->Seek(offset, origin);
}

// The current position; -1 without a file or on an error.
inline int64_t Tell(IFile* file) { return file != nullptr ? file->Tell() : -1; }

// The size in bytes; -1 without a file or when unknown.
inline int64_t Size(IFile* file) { return file != nullptr ? file->GetSize() : -1; }

// A look into a file that leaves it where it was: what `look` answers of it,
// with the file sought back to its position after; an empty answer without a
// file, for one that cannot seek, or at an unknown position.
template <class Look>
auto LookKeepingPosition(IFile* file, Look look) -> decltype(look(file)) {
    if (file == nullptr || !file->IsSeekable()) return {};
    const int64_t position = file->Tell();
    if (position < 0) return {};
    auto answer = look(file);
    file->Seek(position, kSeekBegin);
    return answer;
}

}  // namespace ovix::file_adapter
