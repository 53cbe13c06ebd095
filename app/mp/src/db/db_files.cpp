#include "db/db_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "util/files/file_replace.h"
#include "util/files/owned_fd.h"

namespace ovix::mp::db {

namespace {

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

bool CopyFileWhole(const std::string& from, const std::string& target) {
    util::COwnedFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.Get() < 0) return false;
    struct stat st;
    if (::fstat(source.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // A leftover of a copy interrupted before the new files had names of
    // their own.
    ::unlink((target + ".tmp").c_str());
    return util::ReplaceFileContentsFrom(target, source.Get(), 0644);
}

}  // namespace ovix::mp::db
