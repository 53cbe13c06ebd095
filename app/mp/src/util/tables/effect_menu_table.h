// How the DSP menu and the effect-chain order chooser show an effect type
// (the engine's effect type ids 0 to 20): its menu title key, the localised
// title, and its icon.
//
// Threads: any thread (the tables are constant; the title reads the
// installed localisation).
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp::util {

// The title key of the type's DSP menu row; null for a type without one.
const char* GetEffectMenuTitleKey(uint32_t effectType);
// The localised title; "-/-" for a type without a key or a key without a
// translation.
std::string GetEffectMenuTitle(uint32_t effectType);
// The row's icon; "button_settings_off.png" for a type without its own.
const char* GetEffectMenuIcon(uint32_t effectType);

}  // namespace ovix::mp::util
