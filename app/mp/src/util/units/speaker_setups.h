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
// The default WAVE speaker mask of a channel count as the engine lays
// channels out (front L/R, +LFE, quad, quad+LFE, 5.1 side, 6.1, 7.1, 7.1
// with top centre, 7.1 with top front L/R); 0 for 0 or more than 10.
uint32_t DefaultSpeakerMask(uint32_t channels);
// The speaker names of the setup of a mask; false (out unchanged) for
// "DEFAULT".
bool GetSpeakerNames(uint64_t mask, std::vector<std::string>& out);
// Channel-mask bit of a crossover slot 0 to 10; -1 above.
int GetCrossoverChannelBit(uint32_t slot);
uint64_t GetCrossoverChannelMask(uint32_t slot);

// The matrix that spreads a source's channels over an 11-channel output
// (WAVE order: front left, front right, centre, low frequency, back left,
// back right, front left and right of centre, back centre, side left, side
// right); entry (output o, input i) at o * 11 + i.
struct SUpmixMatrix {
    static constexpr uint32_t kSize = 11;
    uint32_t count = kSize * kSize;
    uint32_t rows = kSize;
    uint32_t columns = kSize;
    float gains[kSize * kSize] = {};
    float& At(uint32_t output, uint32_t input) { return gains[output * kSize + input]; }
    float At(uint32_t output, uint32_t input) const { return gains[output * kSize + input]; }
};
// The matrix of a speaker mode (0 normal, 1 X-way, 2 Y-way, 3 mono) for a
// source of `channels` channels. Every output a source channel reaches is
// given explicitly: the engine zeroes every entry not given, so a
// one-channel source reaches the right outputs too.
SUpmixMatrix BuildUpmixMatrix(uint32_t mode, uint32_t channels);

}  // namespace ovix::mp::util
