// Player operations not built yet (the interface):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "player/seams/seams_part.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: OnFolderAccessTask comes with the folder browser dialog; until then nothing happens.
void CPlayerSeams::OnFolderAccessTask() { MP_SEAM("CPlayer::OnFolderAccessTask"); }

}  // namespace ovix::mp
