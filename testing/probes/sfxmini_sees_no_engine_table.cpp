// area: mp_sfxmini
// The engine client binds a build by name through the registry and drives it
// through the engine's interfaces: the table of built-in parts is the engine's.
// The header out of sight comes last.
// clang-format off
#include "sfx/engine_builds.h"
#include "core/builtins_table.h"
// clang-format on
