// ovix::CFile: a stream file over the C standard streams; also the bodies that every stream
// file shares (IFile's defaults and CStreamFileBase).

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/fs_internal.h"
#include "oxalib/file.h"
#include "oxalib/fs.h"
#include "oxalib/module.h"

namespace ovix {

// Wraps one C FILE stream behind the IFile interface and gives stream files a shared way to read a
// mode string. Open fills stream_ from an existing descriptor, a plain path, or a path that must
// name a regular file; Read, Write, Seek and Tell fail while it is null. GetSize keeps its answer
// in cached_size_, which Write, Truncate, Open and Close reset to -1.
const char* IFile::GetAttachedText() { return nullptr; }

uint32_t CStreamFileBase::Release() { return release(); }

// Only the letters r, w, a and + count, so "rb" gives kRead and "r+" gives kRead | kWrite.
int32_t CStreamFileBase::access_from_mode(const char* mode) {
    int32_t access = 0;
    for (const char* p = mode; *p; ++p) {
        if (*p == 'r') access |= kRead;
        if (*p == 'w') access |= kWrite;
        if (*p == 'a' || *p == '+') access |= kRead | kWrite;
    }
    return access;
}

// The result of this last fclose is dropped; a caller who must know of a late write error calls
// Close first.
CFile::~CFile() { Close(); }

uint32_t CFile::Open(const void* source, const char* mode, uint32_t flags) {
    if (source == nullptr || mode == nullptr) return result::bad_argument;
    const SFileDescriptorArgs* args = nullptr;
    if (flags & kFileDescriptor) {
        args = static_cast<const SFileDescriptorArgs*>(source);
        // A record of another size is refused before its other fields are read, and while the old
        // stream is still open.
        if (args->size != sizeof(SFileDescriptorArgs)) return result::bad_argument;
    }
    // Reopening an open object must not leak its stream.
    if (stream_ != nullptr) Close();
    flags_ = static_cast<int32_t>(flags);
    cached_size_ = -1;
    if (args != nullptr) {
        // On success the stream owns args->fd and Close closes it; on failure the descriptor stays
        // with the caller.
        stream_ = ::fdopen(args->fd, mode);
        if (stream_ == nullptr) return result::failed;
        if (args->name != nullptr) {
            size_t n = args->name_length != 0 ? args->name_length : std::strlen(args->name);
            name_.assign(args->name, n);
        }
        return result::ok;
    }
    const char* path = static_cast<const char*>(source);
    name_.assign(path, std::strlen(path));
    if ((flags & kFileRegularOnly) == 0) {
        stream_ = std::fopen(path, mode);
        return stream_ != nullptr ? result::ok : result::failed;
    }
    const int fd = oxa::fs::open_regular(path, oxa::fs::open_flags_from_mode(mode));
    if (fd < 0) return result::failed;
    stream_ = ::fdopen(fd, mode);
    if (stream_ != nullptr) return result::ok;
    // This method opened fd itself, and without a stream nothing else would close it.
    oxa::fs::detail::close_fd(fd);
    return result::failed;
}

int32_t CFile::Close() {
    if (stream_ == nullptr) return 0;
    int r = std::fclose(stream_);
    // fclose ends the stream even when it reports an error, so the pointer must go in both cases.
    stream_ = nullptr;
    cached_size_ = -1;
    return r;
}

uint32_t CFile::Read(void* buffer, uint32_t length) {
    if (stream_ == nullptr || buffer == nullptr) return 0;
    return static_cast<uint32_t>(std::fread(buffer, 1, length, stream_));
}

uint32_t CFile::Write(const void* buffer, uint32_t length) {
    if (stream_ == nullptr || buffer == nullptr) return 0;
    cached_size_ = -1;
    return static_cast<uint32_t>(std::fwrite(buffer, 1, length, stream_));
}

uint32_t CFile::GetMemory(void**, int64_t*) { return result::not_supported; }

bool CFile::Seek(int64_t offset, int32_t origin) {
    if (stream_ == nullptr || !(flags_ & kFileSeekable)) return false;
    // Indexed by origin: 1 is the end and 2 the current position, so origin cannot go to fseeko
    // unmapped.
    static const int kWhence[3] = {SEEK_SET, SEEK_END, SEEK_CUR};
    if (origin < 0 || origin > 2) return false;
    return ::fseeko(stream_, static_cast<off_t>(offset), kWhence[origin]) == 0;
}

int64_t CFile::Tell() {
    if (stream_ == nullptr) return -1;
    return static_cast<int64_t>(::ftello(stream_));
}

bool CFile::Truncate(int64_t size) {
    if (stream_ == nullptr || size < 0) return false;
    // Buffered bytes would otherwise land after the truncation and undo it.
    if (std::fflush(stream_) != 0) return false;
    if (::ftruncate(fileno(stream_), static_cast<off_t>(size)) != 0) return false;
    cached_size_ = -1;
    return true;
}

// Measures by seeking to the end and back, which also writes out buffered output first. If the old
// position cannot be restored, the answer is -1 and nothing is cached.
int64_t CFile::GetSize() {
    if (cached_size_ >= 0) return cached_size_;
    if (stream_ == nullptr) return -1;
    off_t here = ::ftello(stream_);
    if (here < 0) return -1;
    if (::fseeko(stream_, 0, SEEK_END) != 0) return -1;
    off_t end = ::ftello(stream_);
    if (::fseeko(stream_, here, SEEK_SET) != 0 || end < 0) return -1;
    cached_size_ = static_cast<int64_t>(end);
    return cached_size_;
}

const char* CFile::GetName() { return name_.data; }

uint32_t CFile::GetNameLength() { return name_.length(); }

void* CFile::GetHandle() { return stream_; }

int64_t CFile::GetTime() {
    oxa::fs::attributes a;
    if (stream_ == nullptr || !oxa::fs::get_attributes_fd(fileno(stream_), &a)) return 0;
    return a.modified;
}

int32_t CFile::GetError() { return stream_ != nullptr ? std::ferror(stream_) : 2; }

void CFile::ClearError() {
    if (stream_ != nullptr) std::clearerr(stream_);
}

bool CFile::IsOpen() { return stream_ != nullptr; }

// feof turns true only after a read has met the end, so reading exactly up to the last byte does
// not set it yet.
bool CFile::IsEof() { return stream_ != nullptr && std::feof(stream_) != 0; }

bool CFile::IsSeekable() { return (flags_ & kFileSeekable) != 0; }

bool CFile::CanWrite() { return true; }

}  // namespace ovix
