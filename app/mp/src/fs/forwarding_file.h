// A stream file that hands each operation to the file it holds, and answers
// as a closed file while it holds none: Close, Read and Write 0, GetMemory 7
// (no memory), Seek, Truncate, IsOpen, IsSeekable, CanWrite and IsRemote
// false, IsEof true, Tell and GetSize -1, no name, handle or time, error 0.
// The player's files that open an inner file their own way (the factory's
// CFileMP, the device library's track marker, the Linux host's playlist and
// granted-folder files) derive from it and answer only what differs.
//
// Threads: one thread uses a file at a time; references may be taken and
// dropped from any thread.
#pragma once

#include <cstdint>

#include "oxalib/file.h"
#include "oxalib/interfaces.h"
#include "oxalib/memory.h"
#include "oxalib/reference_counted.h"

namespace ovix::mp {

class CForwardingFile : public ovix::CStreamFileBase {
public:
    // Releases the held file.
    ~CForwardingFile() override;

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

protected:
    CForwardingFile() = default;

    // The held file, null while none.
    ovix::IFile* Inner() const { return inner_.get(); }
    // Holds `file` (its one reference taken over; null for none), releasing
    // the file held before.
    void Hold(ovix::IFile* file);
    void Hold(ovix::auto_deref_ptr<ovix::IFile> file);

private:
    ovix::auto_deref_ptr<ovix::IFile> inner_;
};

}  // namespace ovix::mp
