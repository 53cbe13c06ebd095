// area: mp_util
// The player's utilities stand on the foundation alone: the engine client
// is for the areas above them.
#include "sfxmini/sfx_mini.h"
