// The player's file factory: the one opener of every path the audio engine
// (its sources "SRC<file>" and "SRC<IFile>") and the graphics module open,
// so that they reach local, mounted, documents, place and network paths the
// way the player does. Open hands back the source's own object; Create hands
// out a CFileMP, a stream file that classifies and opens on its own Open and
// forwards everything else to what it opened.
//
// The factory is one static object for the whole process: its AddRef and
// Release do nothing.
//
// Threads: any thread; a CFileMP is read by one thread at a time, its
// reference count changes atomically.
#pragma once

#include <cstdint>

#include "fs/forwarding_file.h"
#include "oxalib/file.h"

namespace ovix::mp {

// The rest of IFile goes to the source Open found; without one the file
// answers as a closed file (CForwardingFile).
class CFileMP final : public CForwardingFile {
public:
    // Opens the path through the dispatchers: 0, or 8 when nothing could be
    // opened. A second Open lets go of the source held before. The flags are
    // not used.
    uint32_t Open(const void* path, const char* mode, uint32_t flags) override;
};

namespace fs {

class CFileFactory final : public ovix::IFileFactory {
public:
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    // A new CFileMP (count 1) holding no source; the argument is not used.
    ovix::IFile* Create() override;
    // The opened source object itself (OpenFile), not a CFileMP; the flags
    // are not used.
    ovix::IFile* Open(const void* path, const char* mode, uint32_t flags) override;
    void Reserved6() override {}
    void Reserved7() override {}
    bool FileExists(const char* path) override;
    bool DirectoryExists(const char* path) override;

    // The process's one factory.
    static CFileFactory& Instance();
};

}  // namespace fs

}  // namespace ovix::mp
