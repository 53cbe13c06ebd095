/*
 * Walks the process's own descriptor list under /proc/self/fd, picks out the sockets and shuts
 * down those the caller's test accepts.
 */
#include "util/files/own_sockets.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace ovix::mp::util {

int ShutDownOwnSockets(const std::function<bool(int socket)>& matches) {
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return 0;
    int cut = 0;
    // Bounded: a process holds at most its descriptor limit.
    for (dirent* entry = ::readdir(folder); entry != nullptr; entry = ::readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which hold no digits, and the descriptor this very walk reads
        // through.
        if (end == entry->d_name || *end != '\0' || fd < 0 || fd == ::dirfd(folder)) continue;
        struct stat st {};
        if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        const int copy = ::fcntl(static_cast<int>(fd), F_DUPFD_CLOEXEC, 0);
        if (copy < 0) continue;
        // The copy shares one socket with the owner's descriptor, so the shutdown reaches both; a
        // failed one is not counted.
        if (matches(copy) && ::shutdown(copy, SHUT_RDWR) == 0) ++cut;
        ::close(copy);
    }
    ::closedir(folder);
    return cut;
}

}  // namespace ovix::mp::util
