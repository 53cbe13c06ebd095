/*
 * Closes a held descriptor at most once and carries buffers through partial writes.
 */
#include "util/files/owned_fd.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace ovix::mp::util {

bool COwnedFd::Close() {
    if (fd_ < 0) return true;
    const int fd = fd_;
    // Forgotten before the close, so a second Close, the destructor's included, cannot hit a
    // reused number.
    fd_ = -1;
    return ::close(fd) == 0;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace ovix::mp::util
