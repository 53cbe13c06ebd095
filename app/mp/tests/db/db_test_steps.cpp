// Test-only stand-ins for the open's schema and language steps, which other
// parts of the library database build: the schema step makes the settings
// table and reports a new database when it made it. They are weak, so the
// real ones win wherever they are linked.
#include "db/db.h"

namespace ovix::mp {

__attribute__((weak)) bool CDb::CreateOrUpgradeSchema(bool& created) {
    auto rows = sql::Select(GetConnection(),
                            "SELECT name FROM sqlite_master WHERE type = 'table' AND "
                            "name = 'settings'");
    created = !rows || rows->IsEmpty();
    if (created)
        created = sql::Execute(GetConnection(),
                               "CREATE TABLE settings (name VARCHAR(64) NOT NULL UNIQUE,"
                               "version INTEGER,data TEXT,PRIMARY KEY (name))");
    return true;
}

__attribute__((weak)) void CDb::WriteIntegrityVersion() {}
__attribute__((weak)) void CDb::ApplyDataFixes() {}
__attribute__((weak)) bool CDb::LoadLocalization(bool) { return true; }

}  // namespace ovix::mp
