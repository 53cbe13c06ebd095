#include "db/install.h"

#include <sys/statvfs.h>

#include <algorithm>

#include "fs/zip_archive.h"

namespace ovix::mp::db {

void InstallGlobalServiceFactories() {
    util::SetGlobalServiceFactory(util::kServiceBackupRestore,
                                  &util::MakeGlobalService<CDb::BackupRestore>);
}

CDb::BackupRestore* GetBackupRestore() {
    return util::GlobalServiceAs<CDb::BackupRestore>(util::kServiceBackupRestore);
}

}  // namespace ovix::mp::db

namespace ovix::mp {

std::uint64_t CDb::BackupRestore::ExtractLimit(const std::string& folder) const {
    std::uint64_t limit = fs::kDefaultExtractLimit;
    // An archive that would fill the disk would leave the library with no
    // room for its own writes.
    struct statvfs space {};
    if (!folder.empty() && ::statvfs(folder.c_str(), &space) == 0)
        limit = std::min<std::uint64_t>(limit, std::uint64_t{space.f_bavail} * space.f_frsize);
    const std::uint64_t test = testLimit_.load();
    if (test != 0) limit = std::min(limit, test);
    return limit;
}

}  // namespace ovix::mp
