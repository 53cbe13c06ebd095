// area: ovixgfx_scene
// The scene lies below the GUI: a scene object never reaches a window or an item.
#include "ovixgfx/gui.h"
#include "ovixgfx/renderer.h"
