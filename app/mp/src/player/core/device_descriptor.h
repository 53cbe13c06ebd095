// The descriptor of the USB device the platform handed the player: the
// player keeps its own duplicate open while the device is in use (the
// platform closes the one it passed), closes it when the output leaves the
// device, and at its end. The core part holds the one (core_part_data.h);
// the USB command and the output's device choice hand a new one over.
//
// Threads: the main thread under the global player lock.
#pragma once

#include <unistd.h>

namespace ovix::mp::core {

class CDeviceDescriptor {
public:
    CDeviceDescriptor() = default;
    ~CDeviceDescriptor() { Close(); }
    CDeviceDescriptor(const CDeviceDescriptor&) = delete;
    CDeviceDescriptor& operator=(const CDeviceDescriptor&) = delete;

    // A duplicate of `fd` is kept in place of the one held (-1 or another
    // invalid one: none is kept). Duplicated before the old one closes, so
    // the same descriptor handed again stays valid.
    void Keep(int fd) {
        const int kept = fd >= 0 ? ::dup(fd) : -1;
        Close();
        fd_ = kept;
    }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // The descriptor held; -1 none.
    int Get() const { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace ovix::mp::core
