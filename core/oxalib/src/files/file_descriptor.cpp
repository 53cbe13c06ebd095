// ovix::CFileLowLevel: a stream file over a file descriptor.

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "files/fs_internal.h"
#include "oxalib/file.h"
#include "oxalib/fs.h"
#include "oxalib/module.h"

namespace ovix {

namespace {

// Read and Write: moves up to `length` bytes with the system call `io` (::read or ::write),
// going on after partial transfers and interruptions, until the end of the file or an error.
// *error is left 0 or set to the system error number (EBADF without a descriptor, EINVAL
// without a buffer).
template <class Byte, class Io>
uint32_t transfer_all(int fd, Byte* buffer, uint32_t length, Io io, int32_t* error) {
    *error = 0;
    if (fd < 0) {
        *error = EBADF;
        return 0;
    }
    if (buffer == nullptr) {
        *error = EINVAL;
        return 0;
    }
    uint32_t done = 0;
    oxa::fs::detail::interrupt_backoff backoff;
    while (done < length) {
        ssize_t n = io(fd, buffer + done, length - done);
        if (n > 0) {
            done += static_cast<uint32_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno == EINTR) {
            backoff.on_interrupt();
        } else {
            *error = errno;
            break;
        }
    }
    return done;
}

}  // namespace

CFileLowLevel::~CFileLowLevel() { Close(); }

uint32_t CFileLowLevel::Open(const void* source, const char* mode, uint32_t flags) {
    if (source == nullptr || mode == nullptr) return result::bad_argument;
    const SFileDescriptorArgs* args = nullptr;
    if (flags & kFileDescriptor) {
        args = static_cast<const SFileDescriptorArgs*>(source);
        if (args->size != sizeof(SFileDescriptorArgs)) return result::bad_argument;
    }
    // Reopening an open object must not leak its descriptor.
    if (fd_ >= 0) Close();
    cached_size_ = -1;
    flags_ = static_cast<int32_t>(flags);
    last_error_ = 0;
    if (args != nullptr) {
        path_.assign(static_cast<const char*>(nullptr), size_t{0});
        keep_open_ = (args->keep_open & 1) != 0;
        if (args->fd < 0) return result::failed;
        fd_ = args->fd;
        return result::ok;
    }
    const char* path = static_cast<const char*>(source);
    path_.assign(path, std::strlen(path));
    keep_open_ = false;
    const int open_flags = oxa::fs::open_flags_from_mode(mode);
    int fd = (flags & kFileRegularOnly) ? oxa::fs::open_regular(path, open_flags)
                                        : ::open(path, open_flags, 0666);
    if (fd < 0) {
        last_error_ = errno;
        return result::failed;
    }
    fd_ = fd;
    return result::ok;
}

int32_t CFileLowLevel::Close() {
    if (fd_ < 0) return 0;
    last_error_ = 0;
    int fd = fd_;
    fd_ = -1;
    if (!keep_open_ && oxa::fs::detail::close_fd(fd) != 0) last_error_ = errno;
    return last_error_;
}

uint32_t CFileLowLevel::Read(void* buffer, uint32_t length) {
    return transfer_all(fd_, static_cast<char*>(buffer), length, ::read, &last_error_);
}

uint32_t CFileLowLevel::Write(const void* buffer, uint32_t length) {
    cached_size_ = -1;
    return transfer_all(fd_, static_cast<const char*>(buffer), length, ::write, &last_error_);
}

uint32_t CFileLowLevel::GetMemory(void**, int64_t*) { return result::not_supported; }

bool CFileLowLevel::Seek(int64_t offset, int32_t origin) {
    if (fd_ < 0) {
        last_error_ = EBADF;
        return false;
    }
    if (!(flags_ & kFileSeekable) || origin < 0 || origin > 2) return false;
    static const int kWhence[3] = {SEEK_SET, SEEK_END, SEEK_CUR};
    if (::lseek(fd_, static_cast<off_t>(offset), kWhence[origin]) < 0) {
        last_error_ = errno;
        return false;
    }
    return true;
}

int64_t CFileLowLevel::Tell() {
    last_error_ = 0;
    if (fd_ < 0) {
        last_error_ = EBADF;
        return -1;
    }
    off_t pos = ::lseek(fd_, 0, SEEK_CUR);
    if (pos < 0) {
        last_error_ = errno;
        return -1;
    }
    return static_cast<int64_t>(pos);
}

bool CFileLowLevel::Truncate(int64_t size) {
    if (fd_ < 0) {
        last_error_ = EBADF;
        return false;
    }
    if (size < 0) {
        last_error_ = EINVAL;
        return false;
    }
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        last_error_ = errno;
        return false;
    }
    cached_size_ = -1;
    return true;
}

int64_t CFileLowLevel::GetSize() {
    if (cached_size_ >= 0) return cached_size_;
    if (fd_ < 0) {
        last_error_ = EBADF;
        return -1;
    }
    if (!(flags_ & kFileSeekable)) return -1;
    off_t here = ::lseek(fd_, 0, SEEK_CUR);
    off_t end = here < 0 ? -1 : ::lseek(fd_, 0, SEEK_END);
    if (here < 0 || end < 0 || ::lseek(fd_, here, SEEK_SET) < 0) {
        last_error_ = errno;
        return -1;
    }
    cached_size_ = static_cast<int64_t>(end);
    return cached_size_;
}

const char* CFileLowLevel::GetName() { return path_.data; }

uint32_t CFileLowLevel::GetNameLength() { return path_.length(); }

void* CFileLowLevel::GetHandle() { return reinterpret_cast<void*>(static_cast<intptr_t>(fd_)); }

int64_t CFileLowLevel::GetTime() {
    oxa::fs::attributes a;
    return oxa::fs::get_attributes_fd(fd_, &a) ? a.modified : 0;
}

int32_t CFileLowLevel::GetError() { return last_error_; }

void CFileLowLevel::ClearError() { last_error_ = 0; }

bool CFileLowLevel::IsOpen() { return fd_ >= 0; }

bool CFileLowLevel::IsEof() {
    int64_t pos = Tell();
    if (pos < 0) return true;
    return pos >= GetSize();
}

bool CFileLowLevel::IsSeekable() { return (flags_ & kFileSeekable) != 0; }

bool CFileLowLevel::CanWrite() { return true; }

}  // namespace ovix
