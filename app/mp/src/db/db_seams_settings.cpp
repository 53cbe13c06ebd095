// The library database operations of the miscellaneous settings row's single-key writers, declared
// for their callers and answering "not available" until those parts are built: each keeps its
// defaults, changes nothing and is logged once.
#include "db/db.h"
#include "db/seam_log.h"

namespace ovix::mp {

// SEAM: SetMiscSettingValue
bool CDb::SetMiscSettingValue(const char*, const char*) {
    db::LogSeamOnce("CDb::SetMiscSettingValue");
    return false;
}

// SEAM: RemoveMiscSettingKey
bool CDb::RemoveMiscSettingKey(const char*) {
    db::LogSeamOnce("CDb::RemoveMiscSettingKey");
    return false;
}

}  // namespace ovix::mp
