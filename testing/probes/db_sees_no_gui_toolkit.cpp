// area: mp_db
// The library database knows nothing of screens: only the user interface,
// its kit and the player draw.
#include "ovixgfx/renderer.h"
