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

#include "oxalib/file.h"
#include "oxalib/memory.h"
#include "oxalib/reference_counted.h"

namespace ovix::mp {

class CFileMP final : public ovix::IFile,
                      public oxa::memory::class_linker,
                      public oxa::pointers::reference_counted {
public:
    ~CFileMP() override;

    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override;
    // Opens the path through the dispatchers: 0, or 8 when nothing could be
    // opened. A second Open lets go of the source held before. The flags are
    // not used.
    uint32_t Open(const void* path, const char* mode, uint32_t flags) override;
    // The rest go to the held source; without one they answer as a closed
    // file (0, false, -1, null).
    int32_t Close() override;
    uint32_t Read(void* buffer, uint32_t length) override;
    uint32_t Write(const void* buffer, uint32_t length) override;
    uint32_t GetMemory(void** data, int64_t* size) override;
    bool Seek(int64_t offset, int32_t origin) override;
    int64_t Tell() override;
    bool Truncate(int64_t size) override;
    int64_t GetSize() override;
    const char* GetName() override;
    uint32_t GetNameLength() override;
    const char* GetAttachedText() override { return nullptr; }
    void* GetHandle() override;
    int64_t GetTime() override;
    int32_t GetError() override;
    void ClearError() override;
    bool IsOpen() override;
    bool IsEof() override;
    bool IsSeekable() override;
    bool CanWrite() override;
    bool IsRemote() override;

private:
    ovix::IFile* source_ = nullptr;  // owned; null until a successful Open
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
