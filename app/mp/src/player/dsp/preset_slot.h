// A preset slot of the compressor, the automatic gain control, the
// crossfeed, the surround and the crossover, as a caller or a profile gives
// it, limited to the presets the player holds. Stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovix::mp::dsp {

// The slot limited to the last preset of a table of `count` (0 for an empty
// one). A negative slot is read as unsigned, as the profiles' file stores
// slots, so -1 is past every table and takes the last preset as well.
int32_t ClampPresetSlot(int64_t slot, size_t count);

}  // namespace ovix::mp::dsp
