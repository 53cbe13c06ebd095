#pragma once
// The one owner of a file descriptor (socket, event queue) in the networking core: it closes
// what it holds when it goes, so no path of a function closes by hand. Move-only; release()
// hands the descriptor on (to a slot, a port) and the holder forgets it.

#include <unistd.h>

namespace ovix::net {

class Descriptor {
public:
    Descriptor() noexcept = default;
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ != -1; }
    // The descriptor, no longer owned; -1 when there was none.
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes what is held (unless it is `fd` itself) and takes `fd`.
    void reset(int fd = -1) noexcept {
        if (fd_ != -1 && fd_ != fd) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

}  // namespace ovix::net
