// An owned file descriptor, closed when its holder goes or by Close, whose
// answer tells a close that failed (a write-back the system reported late),
// for the file replacement, the list export and the database copies; and
// the write of a whole buffer to a descriptor, which the Linux host's key
// file and picked-file copies use as well.
//
// Threads: a holder is one thread's; WriteAll is stateless.
#pragma once

#include <string_view>

namespace ovix::mp::util {

class COwnedFd {
public:
    explicit COwnedFd(int fd = -1) : fd_(fd) {}
    ~COwnedFd() { Close(); }
    COwnedFd(const COwnedFd&) = delete;
    COwnedFd& operator=(const COwnedFd&) = delete;

    // The descriptor, -1 for none.
    int Get() const { return fd_; }
    // Closes the one held, then holds `fd`.
    void Reset(int fd) {
        Close();
        fd_ = fd;
    }
    // Closes now; true when nothing was held or the close reported no error.
    bool Close();

private:
    int fd_;
};

// Writes every byte, again after an interruption; false on an error or a
// write that took nothing.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace ovix::mp::util
