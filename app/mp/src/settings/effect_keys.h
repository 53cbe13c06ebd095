// The key under which the effect chain stores an effect: it names the
// effect's interface, family, version, name and vendor as the engine
// describes them, and must stay bit for bit as it is (saved chains hold it).
//
// Threads: stateless; any thread.
#pragma once

#include <cstdint>

#include "sfx/effect_types.h"

namespace ovix::mp::settings {

// Low half 20, high half the CRC-32 of the interface id, family id, version,
// name field and vendor field.
uint64_t MakeEffectKey(const ovix::sfx::SEffectDescriptor& descriptor);

}  // namespace ovix::mp::settings
