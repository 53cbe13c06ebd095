// area: mp_sfxmini
// The engine client binds a build by name through the registry and drives it
// through the engine's interfaces: the table of built-in parts is the engine's.
#include "core/builtins_table.h"
#include "sfx/engine_builds.h"
