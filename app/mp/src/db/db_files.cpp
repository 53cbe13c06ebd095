#include "db/db_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "util/files/owned_fd.h"

namespace ovix::mp::db {

namespace {

bool CopyContents(int from, int to) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!util::WriteAll(to, std::string_view(buffer, static_cast<std::size_t>(n))))
            return false;
    }
}

bool MoveIfPresent(const std::string& from, const std::string& to) {
    if (!FileExists(from)) return true;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

bool FileExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string UnusedBackupName(const std::string& path, std::int64_t seconds) {
    const std::string stem = path + "." + std::to_string(seconds);
    for (std::uint32_t n = 0;; ++n) {
        std::string name = n == 0 ? stem + ".bak" : stem + "." + std::to_string(n) + ".bak";
        if (!FileExists(name) && !FileExists(name + "-wal") && !FileExists(name + "-shm"))
            return name;
    }
}

std::string MoveAside(const std::string& path, bool with_file, std::int64_t seconds) {
    const std::string backup = UnusedBackupName(path, seconds);
    // The file first: once it is away, its write-ahead files no longer belong
    // to a database that could be opened under the old name.
    if (with_file && !MoveIfPresent(path, backup)) return {};
    if (!MoveIfPresent(path + "-wal", backup + "-wal")) return {};
    if (!MoveIfPresent(path + "-shm", backup + "-shm")) return {};
    return backup;
}

bool CopyFileWhole(const std::string& from, const std::string& target, const char* temp_suffix) {
    util::COwnedFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.Get() < 0) return false;
    struct stat st;
    if (::fstat(source.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const std::string temp = target + temp_suffix;
    // A leftover of an interrupted copy is ours to replace.
    ::unlink(temp.c_str());
    util::COwnedFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.Get() < 0) return false;
    const bool whole = CopyContents(source.Get(), out.Get()) && ::fsync(out.Get()) == 0 &&
                       out.Close() && std::rename(temp.c_str(), target.c_str()) == 0;
    if (!whole) ::unlink(temp.c_str());
    return whole;
}

}  // namespace ovix::mp::db
