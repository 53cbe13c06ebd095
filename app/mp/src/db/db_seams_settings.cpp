// The library database operations of the output device table, declared
// for their callers and answering "not available" until those parts are built: each keeps its
// defaults, changes nothing and is logged once.
#include "db/db.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: ResetAudioDeviceConfigs comes with the hardware set-up dialog, its only caller; until then
// no device row is reset.
void CDb::ResetAudioDeviceConfigs() { util::LogSeamOnce("DB", "CDb::ResetAudioDeviceConfigs"); }

}  // namespace ovix::mp
