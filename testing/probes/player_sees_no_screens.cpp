// area: mp_player
// The player reaches its screens only through the calls it declares for them
// (its own header below); the screens' headers stand above it.
// clang-format off
#include "player/ports/screen_calls.h"
#include "ui/screens/main/main_screen.h"
// clang-format on
