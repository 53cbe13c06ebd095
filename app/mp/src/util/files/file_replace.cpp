#include "util/files/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/files/owned_fd.h"

namespace ovix::mp::util {

bool ReplaceFileContents(const std::string& path, std::string_view bytes, mode_t mode,
                         EReplaceMode rule) {
    const size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (leaf.empty()) return false;
    const std::string stem = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + "." +
                             leaf + ".new-" + std::to_string(::getpid()) + "-";
    // O_EXCL makes sure the new file is ours and no one else's.
    std::string temp;
    int opened = -1;
    for (int attempt = 0; attempt < 100 && opened < 0; ++attempt) {
        temp = stem + std::to_string(attempt);
        opened = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (opened < 0 && errno != EEXIST) return false;
    }
    if (opened < 0) return false;
    COwnedFd fd(opened);
    bool ok = true;
    struct stat old {};
    if (rule == EReplaceMode::kExactly)
        ok = ::fchmod(fd.Get(), mode) == 0;
    else if (::stat(path.c_str(), &old) == 0)
        ok = ::fchmod(fd.Get(), old.st_mode & 07777) == 0;
    ok = ok && WriteAll(fd.Get(), bytes) && ::fsync(fd.Get()) == 0;
    ok = fd.Close() && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself survives a crash once the folder is on disk.
    COwnedFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0) ::fsync(dir.Get());
    return true;
}

}  // namespace ovix::mp::util
