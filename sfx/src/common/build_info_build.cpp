/*
 * Lets callers read this build's kBusSampleBits constant at run time.
 */
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

unsigned BuildBusBits() { return kBusSampleBits; }

}  // namespace ovix::OVIX_SFX_NS
