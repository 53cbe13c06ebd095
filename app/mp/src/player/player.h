// The whole player for the areas above it (the screens, the dialogs, the
// platform host and the tests): the object itself is the host's, the top of
// the player's parts (host/player_object.h), which no room below the host
// includes.
#pragma once

#include "player/host/player_object.h"
