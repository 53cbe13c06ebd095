// The master mix's callback as a test hands it to the network output
// driver: a track's PCM, then silence. Built once per engine build (like the
// engine's own callbacks), so the driver's proxy of either build reads an
// object of its own build's type.
#pragma once

#include <vector>

namespace ovix::sfx64::netout_testing {
// A new callback (an IRWCallback of the 64-bit build, untyped) over `pcm`.
void* NewTrackCallback(const std::vector<char>& pcm);
}  // namespace ovix::sfx64::netout_testing

namespace ovix::sfx::netout_testing {
// The same for the 32-bit build.
void* NewTrackCallback(const std::vector<char>& pcm);
}  // namespace ovix::sfx::netout_testing
