// Channel order maps of the codecs whose multichannel order differs from the
// engine's (front left, front right, centre, LFE, back left, back right, ...).
//
// For a block of C channels, entry i (0 .. C-1) of a map is the index, in the
// codec's order, of the channel that takes position i in the engine's order;
// entries C to 7 are 0. Decoding: engine channel i = codec channel map[i].
// Encoding: codec channel map[i] receives engine channel i.
#pragma once

#include <cstdint>

#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

enum : int32_t {
    kChannelOrderNone = 0,    // keep the order (FLAC)
    kChannelOrderVorbis = 1,  // Vorbis I order (Ogg Vorbis, Opus)
    kChannelOrderAlt = 2,     // centre and LFE after the back pair for 5 to 8 channels
};

// The map of `kind` for `channels`, or null when the channels keep their
// order (any other kind, or fewer than 3 or more than 8 channels). The map is
// static data: eight entries, valid for the life of the process, any thread.
const int32_t* GetChannelOrderMap(int32_t kind, uint32_t channels);

}  // namespace ovix::OVIX_SFX_NS
