// area: sfx64_sound
// A sound is mixed by the mixer above it; it never reaches up into the mixer.
// The header out of sight comes last.
// clang-format off
#include "sound/audio_buffer.h"
#include "mixer/sub_mix.h"
// clang-format on
