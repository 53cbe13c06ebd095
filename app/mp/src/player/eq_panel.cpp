// The equaliser panel: the band sliders and their frequency labels follow
// the current preset, the colours and the enabled look follow the equaliser
// state, and the rest of the player asks for a refresh through one deferred
// rebuild task.
#include <cstdint>
#include <string>

#include "player/eq_preset_list.h"
#include "player/player.h"

namespace ovix::mp {}  // namespace ovix::mp
