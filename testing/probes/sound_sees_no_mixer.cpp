// area: sfx64_sound
// A sound is mixed by the mixer above it; it never reaches up into the mixer.
#include "mixer/sub_mix.h"
#include "sound/audio_buffer.h"
