// The platform's media-store connections as the media sources reach them:
// the device music library (items "<persistent id>.itrk" and ".ipls") and the
// folders the user granted. The platform host hands a connection out through
// the core's media-library callback; the media sources ask for one through
// their host (fs/sources_host.h) for each operation and release it at its end.
//
// Threads: a connection is reference counted and used by whichever thread
// runs the file operation that fetched it.
#pragma once

#include <cstdint>

#include "oxalib/file.h"
#include "oxalib/interfaces.h"

namespace ovix::mp {

// The ids the callback is asked for.
inline constexpr uint32_t kMusicLibraryConnectionId = 0xCD6B8686;
inline constexpr uint32_t kGrantedFoldersConnectionId = 0xC07D7314;
// The callback's answers.
inline constexpr int32_t kConnectionFound = 0;
inline constexpr int32_t kConnectionNoCallback = 3;  // also: null out pointer
inline constexpr int32_t kConnectionNone = 8;        // the platform has no such connection

// Kinds of Exists, Remove and Move on the granted-folder connection.
inline constexpr uint32_t kItemFile = 1;
inline constexpr uint32_t kItemFolder = 2;

// One item of a granted folder's listing.
struct SMediaItem {
    const char* path;  // absolute, UTF-8
    bool folder;
};

// The operations keep their slot order: the platform implements them.
class IMPMediaDBConnection : public ovix::IRefCounted {
public:
    // The music library calls it with a pointer to each item's name (const
    // char*), the granted folders with an SMediaItem; answering false stops
    // the enumeration.
    using EnumerateCallback = bool (*)(void* user, const void* item);

    // 0 when the store can be used.
    virtual int32_t GetError() = 0;
    // Flag 0 lists (the music library: every item; granted folders: the
    // direct children of `path`); the music library's flag 1 answers whether
    // the item `path` names exists. Answers the connection's result.
    virtual int32_t Enumerate(EnumerateCallback callback, void* user, uint32_t flag,
                              const char* path) = 0;
    // A new open file owned by the caller, or null.
    virtual ovix::IFile* OpenFile(const char* path, const char* mode) = 0;
    virtual bool Exists(const char* path, uint32_t kind) = 0;
    virtual bool CreateDirectory(const char* path) = 0;
    virtual bool Remove(const char* path, uint32_t kind) = 0;
    virtual bool Move(const char* from, const char* to, uint32_t kind) = 0;
};

}  // namespace ovix::mp
