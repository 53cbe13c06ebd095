#include "db/install.h"

#include <sys/statvfs.h>

#include <algorithm>

#include "db/net_entries.h"
#include "fs/zip_archive.h"
#include "shares/smb_client.h"

namespace ovix::mp::db {

namespace {

// The database keeps the network-share layer's store in step: what it loads
// and saves is what the connections find their credentials in.
class CShareNetEntries final : public INetEntryMap {
public:
    void Put(const SNetInfo& entry) override { smb::NetEntries().Put(entry); }
    void Remove(std::uint32_t id) override { smb::NetEntries().Remove(id); }
    NetInfoList List() override { return smb::NetEntries().List(); }
};

CShareNetEntries g_shareNetEntries;

}  // namespace

void InstallGlobalServiceFactories() {
    SetNetEntryMap(&g_shareNetEntries);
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
