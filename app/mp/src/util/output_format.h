// An output format as the player shows it: the engine's sample kind (1 also
// while a PCM output carries DSD), the channels, the bits of a sample's
// container and how many of them are significant (0: all), and the rate in
// frames a second (0: no output open). The player reports it and the play
// controls' format panel shows it, both in this one record.
//
// Threads: a plain value; whoever holds it.
#pragma once

#include <cstdint>

namespace ovix::mp::util {

struct SOutputFormat {
    int32_t sampleKind = 0;
    int32_t channels = 0;
    int32_t bits = 0;
    int32_t validBits = 0;
    int32_t rate = 0;
};

}  // namespace ovix::mp::util
