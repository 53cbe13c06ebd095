#pragma once
// Stream files: the one reference-counted stream interface every source of bytes is read
// through (ovix::IFile), the factory interface (ovix::IFileFactory), and the foundation's four
// implementations with their factories: a C stream file, a descriptor file, a file over a
// fixed memory block and a window onto another stream file.
//
// Other modules call through the virtual tables: the order of the operations is part of the
// contract. Never reorder, insert or remove one.
//
// Threads: CFile, CFileLowLevel and CFileMemoryStatic do no locking; one thread uses a file at
// a time, while references may be taken and dropped from any thread. CFileWrapper serialises
// all its operations, so several threads may read through one window; the inner file must not
// be used by anyone else meanwhile.

#include <cstdint>
#include <cstdio>

#include "oxalib/fstring.h"
#include "oxalib/interfaces.h"
#include "oxalib/memory.h"
#include "oxalib/mutex.h"
#include "oxalib/reference_counted.h"

namespace ovix {

// Open flags.
inline constexpr uint32_t kFileSeekable = 1;    // Seek is allowed
inline constexpr uint32_t kFileDescriptor = 4;  // `source` is an SFileDescriptorArgs record
// The path must name a regular file (the C stream and descriptor files). The open does not wait
// and refuses anything else with ENXIO: opening a FIFO waits for a writer that may never come,
// and a device or socket may never end, while a reader of media and settings wants a file's
// bytes and nothing else.
inline constexpr uint32_t kFileRegularOnly = 8;

// Seek origins (not the C numbering).
inline constexpr int32_t kSeekBegin = 0;
inline constexpr int32_t kSeekEnd = 1;
inline constexpr int32_t kSeekCurrent = 2;

// The errors the memory and window files keep for GetError (the C stream and descriptor files
// keep errno instead).
inline constexpr int32_t kFileErrorOutsideWindow = 1;  // a seek would leave the window
inline constexpr int32_t kFileErrorNoMemory = 2;       // the copy of the block was not allocated
inline constexpr int32_t kFileErrorBadSeek = 3;        // a target outside the data, a bad origin
inline constexpr int32_t kFileErrorNotAllowed = 5;     // the mode or flags forbid the operation
inline constexpr int32_t kFileErrorNotOpen = 9;        // no block or no inner file

// A stream of bytes. Offsets and sizes are 64-bit signed, transfer lengths 32-bit unsigned.
class IFile : public IRefCounted {
public:
    // Opens. `source` is a path text or, with kFileDescriptor (and always for the memory and
    // window files), the implementation's record; `mode` is a C mode text ("rb", "wb", "rb+");
    // `flags` are kFile* bits. Answers 0, 2 (copy could not be allocated), 3 (bad argument or
    // record size), 4 (unusable inner file), 8 (the file could not be opened).
    virtual uint32_t Open(const void* source, const char* mode, uint32_t flags) = 0;
    // Closes; the object can be opened again. 0 or the implementation's error.
    virtual int32_t Close() = 0;
    // Bytes read (0 at the end or on error).
    virtual uint32_t Read(void* buffer, uint32_t length) = 0;
    // Bytes written.
    virtual uint32_t Write(const void* buffer, uint32_t length) = 0;
    // For memory-backed files: the whole block and its size, 0. 3 for a null out pointer, 7 for
    // files without memory. The block stays owned by the file.
    virtual uint32_t GetMemory(void** data, int64_t* size) = 0;
    // Origin kSeekBegin, kSeekEnd or kSeekCurrent; false on a file opened without
    // kFileSeekable. From the end, the stdio and descriptor files add the offset to the size
    // (so it is normally negative); the memory and window files go back by its absolute value.
    virtual bool Seek(int64_t offset, int32_t origin) = 0;
    // Current position, -1 on error.
    virtual int64_t Tell() = 0;
    // true when the file now has that size.
    virtual bool Truncate(int64_t size) = 0;
    // Size in bytes, -1 when unknown.
    virtual int64_t GetSize() = 0;
    // The name (owned by the file, valid while it lives and keeps the name), possibly null.
    virtual const char* GetName() = 0;
    // Characters of the name without the terminator.
    virtual uint32_t GetNameLength() = 0;
    // An optional text carried beside the stream; none by default.
    virtual const char* GetAttachedText();
    // The implementation's native handle.
    virtual void* GetHandle() = 0;
    // Modification time in seconds since 1970, 0 when unknown.
    virtual int64_t GetTime() = 0;
    // The last error code, 0 when none.
    virtual int32_t GetError() = 0;
    virtual void ClearError() = 0;
    virtual bool IsOpen() = 0;
    virtual bool IsEof() = 0;
    virtual bool IsSeekable() = 0;
    // true when the file can be rewritten in place (written, resized) through this object.
    virtual bool CanWrite() = 0;
    // true when the bytes come over the network.
    virtual bool IsRemote() = 0;
};

// Makes stream files of one kind. Any thread may call.
class IFileFactory : public IRefCounted {
public:
    // A new unopened file (count 1, owned by the caller), null without memory.
    virtual IFile* Create() = 0;
    // Create, then Open with the same arguments; the open file, or null (the file released)
    // when Open did not answer 0.
    virtual IFile* Open(const void* source, const char* mode, uint32_t flags) = 0;
    virtual void Reserved6() = 0;
    virtual void Reserved7() = 0;
    virtual bool FileExists(const char* path) = 0;
    virtual bool DirectoryExists(const char* path) = 0;
};

// Record for kFileDescriptor opens of CFile and CFileLowLevel.
struct SFileDescriptorArgs {
    uint32_t size;         // sizeof(SFileDescriptorArgs), 24
    int32_t fd;            // open file descriptor
    const char* name;      // optional name to keep (CFile)
    uint32_t name_length;  // 0: up to the terminator
    uint8_t keep_open;     // bit 0: Close leaves the descriptor open (CFileLowLevel)
};
static_assert(sizeof(SFileDescriptorArgs) == 24);

// Record for CFileMemoryStatic::Open, whatever the flags.
struct SFileMemoryArgs {
    uint32_t size;         // must be 48
    uint32_t copy;         // non-zero: the file copies the data into a block of its own
    const char* name;      // optional
    uint32_t name_length;  // 0: up to the terminator
    uint8_t* data;         // the bytes (written in place by "w" files that do not copy)
    uint64_t length;       // bytes; at most 0xFFFFFFFF
    IRefCounted* owner;    // optional keeper of `data`; the file takes over this reference
};
static_assert(sizeof(SFileMemoryArgs) == 48);

// Record for CFileWrapper::Open.
struct SFileWrapperArgs {
    // Told when a window file closes.
    class ICallback : public IRefCounted {
    public:
        // Called with the window's lock held: it may keep `file` as a key but must not call
        // the window's operations.
        virtual void OnFileClosed(IFile* file) = 0;
    };

    uint32_t size;        // must be 40
    IFile* file;          // the inner file, already open; the window takes its own reference
    int64_t start;        // offset of the window in the inner file
    int64_t length;       // window length; 0: up to the end of the inner file
    ICallback* callback;  // optional; the window takes over this reference
};
static_assert(sizeof(SFileWrapperArgs) == 40);

// ---- implementations -----------------------------------------------------------------------

// What the four stream files below share: reference counting, allocation through the class
// linker, and local bytes. Each declares the rest of IFile with OVIX_STREAM_FILE_OPERATIONS.
class CStreamFileBase : public IFile,
                        public oxa::memory::class_linker,
                        public oxa::pointers::reference_counted {
public:
    uint32_t AddRef() override { return add_ref(); }
    // Out of line: inlined into callers, the deleting release trips GCC's
    // -Wfree-nonheap-object with a false report.
    uint32_t Release() override;
    bool IsRemote() override { return false; }

protected:
    enum : int32_t { kRead = 1, kWrite = 2 };
    // The kRead and kWrite bits of a C mode text: 'r' reads, 'w' writes, 'a' and '+' do both.
    static int32_t access_from_mode(const char* mode);
};

// The IFile operations a stream file implements, in the interface's order (the player's
// network files declare theirs with it too).
#define OVIX_STREAM_FILE_OPERATIONS                                               \
    uint32_t Open(const void* source, const char* mode, uint32_t flags) override; \
    int32_t Close() override;                                                     \
    uint32_t Read(void* buffer, uint32_t length) override;                        \
    uint32_t Write(const void* buffer, uint32_t length) override;                 \
    uint32_t GetMemory(void** data, int64_t* size) override;                      \
    bool Seek(int64_t offset, int32_t origin) override;                           \
    int64_t Tell() override;                                                      \
    bool Truncate(int64_t size) override;                                         \
    int64_t GetSize() override;                                                   \
    const char* GetName() override;                                               \
    uint32_t GetNameLength() override;                                            \
    void* GetHandle() override;                                                   \
    int64_t GetTime() override;                                                   \
    int32_t GetError() override;                                                  \
    void ClearError() override;                                                   \
    bool IsOpen() override;                                                       \
    bool IsEof() override;                                                        \
    bool IsSeekable() override;                                                   \
    bool CanWrite() override

// A file over a C stream. GetHandle answers the FILE*; GetError the stream's error indicator,
// 2 when closed.
class CFile : public CStreamFileBase {
public:
    CFile() = default;
    ~CFile() override;

    OVIX_STREAM_FILE_OPERATIONS;

private:
    FILE* stream_ = nullptr;
    oxa::strings::fstring<char> name_;
    int32_t flags_ = 0;
    int64_t cached_size_ = -1;
};

// A file over a file descriptor. Close answers 0 or the system error number; GetName the path
// (none for a descriptor); GetHandle the descriptor, cast to a pointer; GetError the last
// system error number.
class CFileLowLevel : public CStreamFileBase {
public:
    CFileLowLevel() = default;
    ~CFileLowLevel() override;

    OVIX_STREAM_FILE_OPERATIONS;

private:
    int32_t fd_ = -1;
    oxa::strings::fstring<char> path_;
    int64_t cached_size_ = -1;
    int32_t flags_ = 0;
    int32_t last_error_ = 0;
    bool keep_open_ = false;
};

// A file over a fixed memory block: it never grows, so Truncate always answers false. GetName
// answers "IFileMemoryStatic" when the file has no name; GetHandle the address of the state
// record.
// Error codes: 2 copy failed, 3 seek outside the data or bad argument, 5 operation not allowed
// by the mode, 9 not open.
class CFileMemoryStatic : public CStreamFileBase {
public:
    CFileMemoryStatic() = default;
    ~CFileMemoryStatic() override;

    OVIX_STREAM_FILE_OPERATIONS;

    struct state_record {
        uint32_t position;
        uint32_t size;
        uint8_t* data;
    };

private:
    enum : int32_t { kOwnedCopy = 4 };  // beside kRead and kWrite in access_

    // Read and Write: checks the access bit `need`, clamps the length to the bytes left, then
    // moves them with move(bytes at the position, length) unless there is no buffer.
    template <class Move>
    uint32_t transfer(int32_t need, uint32_t length, bool has_buffer, Move move);

    state_record* state_ = nullptr;  // points at storage_ while open
    state_record storage_{};
    int32_t flags_ = 0;
    int32_t last_error_ = 0;
    int32_t access_ = 0;
    oxa::strings::fstring<char> name_;
    IRefCounted* owner_ = nullptr;
};

// A window onto another stream file. GetName answers the inner file's name, "IFileWrapper"
// when none; GetHandle the inner IFile*. Error codes: 1 seek outside the window (origins end
// and current), 3 bad offset for origin begin or bad origin, 5 no access, 9 no inner file, or
// the inner file's code.
class CFileWrapper : public CStreamFileBase {
public:
    CFileWrapper() = default;
    ~CFileWrapper() override;

    OVIX_STREAM_FILE_OPERATIONS;

private:
    enum : int32_t { kSeekable = 8 };  // beside kRead and kWrite in access_

    int32_t close_locked();
    int64_t window_size_locked();
    // Read and Write: checks the access bit `need`, places the inner file at the position and
    // clamps the length to the window, then moves the bytes with move(length).
    template <class Move>
    uint32_t transfer(int32_t need, uint32_t length, Move move);

    IFile* file_ = nullptr;  // one reference while open
    SFileWrapperArgs::ICallback* callback_ = nullptr;
    // Guards every field; every operation holds it for its whole duration.
    oxa::threads::mutex mutex_;
    int32_t access_ = 0;
    int64_t position_ = 0;  // relative to the window
    int64_t start_ = 0;
    int32_t last_error_ = 0;
    int64_t length_ = 0;  // 0: up to the end of the inner file
};

// ---- factories -----------------------------------------------------------------------------

// Shared body of the four factories: Create makes an unopened F.
template <class F>
class CFileFactoryT : public IFileFactory,
                      public oxa::memory::class_linker_sys,
                      public oxa::pointers::reference_counted {
public:
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
    IFile* Create() override { return new (std::nothrow) F(); }
    IFile* Open(const void* source, const char* mode, uint32_t flags) override {
        IFile* file = Create();
        if (file != nullptr && file->Open(source, mode, flags) != 0) {
            file->Release();
            file = nullptr;
        }
        return file;
    }
    void Reserved6() override {}
    void Reserved7() override {}
    bool FileExists(const char*) override { return false; }
    bool DirectoryExists(const char*) override { return false; }
};

class CFileFactory : public CFileFactoryT<CFile> {};
class CFileLowLevelFactory : public CFileFactoryT<CFileLowLevel> {};
class CFileMemoryFactory : public CFileFactoryT<CFileMemoryStatic> {};
class CFileWrapperFactory : public CFileFactoryT<CFileWrapper> {};

}  // namespace ovix
