// area: ovixgfx_scene
// The scene lies below the GUI: a scene object never reaches a window or an item.
// The header out of sight comes last.
// clang-format off
#include "ovixgfx/renderer.h"
#include "ovixgfx/gui.h"
// clang-format on
