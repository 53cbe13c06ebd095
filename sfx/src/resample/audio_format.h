// Forwarding header: the audio-format record lives with the stream-format base.
#pragma once

#include "sfx/audio_format.h"
