// Player operations not built yet (analysis and recording):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "player/seams/seams_part.h"
#include "services/seam_log.h"

namespace ovix::mp {

}  // namespace ovix::mp
