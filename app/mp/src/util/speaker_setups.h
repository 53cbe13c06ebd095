// The output speaker setups (setting "OutSpeakerCfg" stores the key) and the
// crossover's channel slots.
//
// Threads: constant tables; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovix::mp::util {

struct SSpeakerSetup {
    uint32_t kind;  // 0 plain layout, 3 mono, 2 Y-way split, 1 X-way split
    const char* key;
    const char* text;  // list label; the speakers after the ':' in channel order
    uint64_t mask;     // engine channel-mask bits
};

// Exact key; entry 0 for a null or unknown key.
const SSpeakerSetup* FindSpeakerSetupByName(const char* key);
// The plain layout of a mask (never a Y-way or X-way split); entry 0 else.
const SSpeakerSetup* FindSpeakerSetupByMask(uint64_t mask);
const SSpeakerSetup* GetSpeakerSetup(uint32_t index);
uint32_t GetSpeakerSetupCount();
// The speaker names of the setup of a mask; false (out unchanged) for
// "DEFAULT".
bool GetSpeakerNames(uint64_t mask, std::vector<std::string>& out);
// Channel-mask bit of a crossover slot 0 to 10; -1 above.
int GetCrossoverChannelBit(uint32_t slot);
uint64_t GetCrossoverChannelMask(uint32_t slot);

}  // namespace ovix::mp::util
