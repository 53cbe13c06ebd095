// area: mp_util
// The player's utilities stand on the foundation alone: drawing belongs to
// the user-interface kit.
#include "ovixgfx/object.h"
