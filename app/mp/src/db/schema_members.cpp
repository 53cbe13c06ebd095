// The database object's schema members: they hand its connection to the
// schema step and the fix-ups, which work on any connection.
#include "db/data_fixes.h"
#include "db/db.h"
#include "db/schema.h"

namespace ovix::mp {

// No failure of the schema step stops the open; each one was logged.
bool CDb::CreateOrUpgradeSchema(bool& created) {
    db::CreateOrUpgradeSchema(GetConnection(), created);
    return true;
}

void CDb::WriteIntegrityVersion() { db::WriteIntegrityVersion(GetConnection()); }

// The services the player installed; until it does, every one reads as not
// there and the stored version is kept for the next open.
void CDb::ApplyDataFixes() { db::ApplyDataFixes(GetConnection(), db::DataFixServices()); }

void CDb::SetIgnoredTrackPath(std::int64_t id, const std::string& path) {
    db::SetIgnoredTrackPath(GetConnection(), id, path);
}

}  // namespace ovix::mp
