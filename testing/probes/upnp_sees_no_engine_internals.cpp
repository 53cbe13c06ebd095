// area: mp_upnp
// The player reaches the engine through its interfaces only, never its internals.
#include "sound/sound_impl.h"
