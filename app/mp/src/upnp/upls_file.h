// The file that stands for a media server's playlist container, which the
// listings show as "<title>.upls". It holds no bytes: the playlist reader
// hands its reader state to Write, which browses the container and fills the
// state with the container's audio items (their resource addresses as
// paths). Open succeeds only for a container the server has.
//
// Threads: one thread at a time (the playlist reader's); references may be
// dropped from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "oxalib/file.h"
#include "oxalib/memory.h"
#include "oxalib/reference_counted.h"

namespace ovix::mp {

class CFileUPLS : public ovix::IFile,
                  public oxa::memory::class_linker,
                  public oxa::pointers::reference_counted {
public:
    CFileUPLS() = default;

    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
    // 0 for a "upnp://" path ending ".upls" whose container exists; 3 for no
    // or too short a path, 8 for a container not found. The mode is not
    // examined: the file is read-only.
    uint32_t Open(const void* source, const char* mode, uint32_t flags) override;
    int32_t Close() override { return 0; }
    uint32_t Read(void*, uint32_t) override { return 0; }
    // `buffer` is the reader's CPlaylistFile, `length` a flag that must be 0:
    // the number of entries the state holds afterwards, 0 on failure.
    uint32_t Write(const void* buffer, uint32_t length) override;
    uint32_t GetMemory(void**, int64_t*) override { return 7; }
    bool Seek(int64_t, int32_t) override { return false; }
    int64_t Tell() override { return 0; }
    bool Truncate(int64_t) override { return false; }
    int64_t GetSize() override { return 0; }
    const char* GetName() override { return path_.c_str(); }
    uint32_t GetNameLength() override { return static_cast<uint32_t>(path_.size()); }
    void* GetHandle() override { return nullptr; }
    int64_t GetTime() override { return 0; }
    int32_t GetError() override { return 0; }
    void ClearError() override {}
    bool IsOpen() override { return !path_.empty(); }
    bool IsEof() override { return false; }
    bool IsSeekable() override { return false; }
    bool CanWrite() override { return false; }
    bool IsRemote() override { return true; }

private:
    std::string path_;  // the whole path with ".upls"; empty while not open
};

}  // namespace ovix::mp
