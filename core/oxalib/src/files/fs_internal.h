#pragma once
// Descriptor helpers shared by the file-system utilities and the descriptor stream file.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <ctime>

namespace oxa::fs::detail {

// Pacing of retries after interrupted system calls: retry at once, but after 128 immediate
// retries the next interruption sleeps instead (0 ms and 1 ms alternately) and counting
// starts again, so a signal storm cannot turn the loop into a busy spin.
class interrupt_backoff {
public:
    void on_interrupt() noexcept {
        if (immediate_ < 128) {
            ++immediate_;
            return;
        }
        immediate_ = 0;
        timespec ts{0, long_sleep_ ? 1000000L : 0L};
        long_sleep_ = !long_sleep_;
        nanosleep(&ts, nullptr);
    }

private:
    int immediate_ = 0;
    bool long_sleep_ = false;
};

// Closes a descriptor once. On Linux the descriptor is released even when close reports an
// interruption, so it is never closed a second time (that could close a descriptor another
// thread has just been given); an interruption counts as success. Answers 0 or -1 (errno).
inline int close_fd(int fd) noexcept {
    if (::close(fd) == 0 || errno == EINTR) return 0;
    return -1;
}

// Writes all `length` bytes, continuing after partial writes and interruptions. false on an
// error or when the system accepts nothing (errno is then set, ENOSPC for a zero write).
inline bool write_all(int fd, const void* data, std::size_t length) noexcept {
    const char* p = static_cast<const char*>(data);
    interrupt_backoff backoff;
    while (length > 0) {
        ssize_t n = ::write(fd, p, length);
        if (n < 0) {
            if (errno == EINTR) {
                backoff.on_interrupt();
                continue;
            }
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace oxa::fs::detail
