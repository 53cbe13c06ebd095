/*
 * Answers questions about output speaker layouts from constant tables: which setup a stored key or
 * a channel mask names, which speakers it has, and which mask bit a crossover slot drives. Lookups
 * return pointers into the static table, which stay valid for the whole run and are not freed. It
 * also builds the gain matrix that spreads a source over the outputs; its mode uses the same
 * numbers as a setup's kind.
 */
#include "util/units/speaker_setups.h"

#include <cstring>

#include "oxalib/text.h"
#include "util/text.h"

namespace ovix::mp::util {

namespace {

// The position matters: FindSpeakerSetupByMask searches entries 0 to 12, and both finders fall
// back to entry 0. The split setups must stay after entry 12, since they repeat plain masks, 0x3F
// of 5.1 and 0xFF of 7.1.
const SSpeakerSetup kSetups[17] = {
    {0, "SPKR_SETUP__DEFAULT", "DEFAULT", 0x0},
    {3, "SPKR_SETUP__MONO", "MONO: L", 0x1},
    {0, "SPKR_SETUP__STEREO", "STEREO: L, R", 0x3},
    {0, "SPKR_SETUP__21", "[2.1]: L, R, LFE", 0xB},
    {0, "SPKR_SETUP__SURROUND", "[SURROUND]: L, R, fC, bC", 0x107},
    {0, "SPKR_SETUP__QUAD", "[QUAD]: L, R, bL, bR", 0x33},
    {0, "SPKR_SETUP__41", "[4.1]: L, R, LFE, bL, bR", 0x3B},
    {0, "SPKR_SETUP__51", "[5.1]: L, R, fC, LFE, bL, bR", 0x3F},
    {0, "SPKR_SETUP__51_SURROUND", "[5.1 S]: L, R, fC, LFE, sL, sR", 0x60F},
    {0, "SPKR_SETUP__61", "[6.1]: L, R, fC, LFE, bL, bR, bC", 0x13F},
    {0, "SPKR_SETUP__61_SURROUND", "[6.1 S]: L, R, fC, LFE, sL, sR, bC", 0x70F},
    {0, "SPKR_SETUP__71", "[7.1]: L, R, fC, LFE, bL, bR, fL, fR", 0xFF},
    {0, "SPKR_SETUP__71_SURROUND", "[7.1 S]: L, R, fC, LFE, bL, bR, sL, sR", 0x63F},
    {2, "SPKR_SETUP__51_Y-WAY", "[6 Y-WAY]: L, R, L (sL), R (sR), L (C), R (LFE)", 0x3F},
    {2, "SPKR_SETUP__71_Y-WAY", "[8 Y-WAY]: L, R, L (sL), R (sR), L (bL), R (bR), L (C), R (LFE)",
     0xFF},
    {1, "SPKR_SETUP__51_X-WAY", "[6 X-WAY]: L, R, L (sL), R (sR), L+R (C), L+R (LFE)", 0x3F},
    {1, "SPKR_SETUP__71_X-WAY",
     "[8 X-WAY]: L, R, L (sL), R (sR), L (bL), R (bR), L+R (C), L+R (LFE)", 0xFF},
};

// Slots 6 to 8 leave the bit order: side left and right (9, 10) come before back centre (8).
const int kCrossoverBits[11] = {0, 1, 2, 3, 4, 5, 9, 10, 8, 12, 14};

}  // namespace

const SSpeakerSetup* FindSpeakerSetupByName(const char* key) {
    if (key != nullptr) {
        for (const auto& s : kSetups) {
            if (std::strcmp(s.key, key) == 0) return &s;
        }
    }
    return &kSetups[0];
}

const SSpeakerSetup* FindSpeakerSetupByMask(uint64_t mask) {
    // Only the plain layouts (entries 0 to 12) are found by mask.
    for (uint32_t i = 0; i <= 12; ++i) {
        if (kSetups[i].mask == mask) return &kSetups[i];
    }
    return &kSetups[0];
}

const SSpeakerSetup* GetSpeakerSetup(uint32_t index) {
    return index < 17 ? &kSetups[index] : nullptr;
}

uint32_t GetSpeakerSetupCount() { return 17; }

bool GetSpeakerNames(uint64_t mask, std::vector<std::string>& out) {
    // An unknown mask yields entry 0, whose text has no ':', so it fails just as "DEFAULT" does.
    const char* colon = std::strchr(FindSpeakerSetupByMask(mask)->text, ':');
    if (colon == nullptr) return false;
    SplitString(colon + 1, ',', out);
    for (auto& name : out) oxa::strings::trim(name);
    return !out.empty();
}

int GetCrossoverChannelBit(uint32_t slot) { return slot <= 10 ? kCrossoverBits[slot] : -1; }

uint64_t GetCrossoverChannelMask(uint32_t slot) {
    return slot <= 10 ? 1ull << kCrossoverBits[slot] : 0;
}

SUpmixMatrix BuildUpmixMatrix(uint32_t mode, uint32_t channels) {
    constexpr float kHalfPower = 0.70710677f;
    SUpmixMatrix m;
    if (mode == 3) {
        if (channels <= 1) {
            m.At(0, 0) = m.At(1, 0) = 1.0f;
        } else {
            // Averages the first two channels, so two full-scale inputs sum to 1.0 at most;
            // further channels are dropped.
            m.At(0, 0) = m.At(0, 1) = m.At(1, 0) = m.At(1, 1) = 0.5f;
        }
        return m;
    }
    // With five or more channels in mode 1, three inputs meet in each side output; three times
    // 0.57735026 squared is 1, so the power of unrelated signals stays level.
    const float g = channels <= 3 ? 1.0f : channels == 4 ? kHalfPower : 0.57735026f;
    const uint32_t left[] = {0, 4, 6, 9};
    const uint32_t right[] = {1, 5, 7, 10};
    // A one-channel source has no input 1: its only channel feeds both sides.
    const uint32_t right_input = channels <= 1 ? 0 : 1;
    for (uint32_t o : left) m.At(o, 0) = g;
    for (uint32_t o : right) m.At(o, right_input) = g;
    if (channels == 2) {
        if (mode == 1) {
            m.At(2, 0) = m.At(2, 1) = m.At(3, 0) = m.At(3, 1) = kHalfPower;
        } else {
            m.At(2, 0) = 1.0f;
            m.At(3, 1) = 1.0f;
        }
    } else if (channels >= 4) {
        if (mode == 1) {
            // Channels 2 and 3 are folded into both sides, while outputs 2 and 3 keep zero gain.
            for (uint32_t o : {0u, 1u, 4u, 5u, 6u, 7u, 9u, 10u}) {
                m.At(o, 2) = g;
                m.At(o, 3) = g;
            }
        } else {
            m.At(2, 2) = 1.0f;
            m.At(3, 3) = 1.0f;
        }
    }
    return m;
}

uint32_t DefaultSpeakerMask(uint32_t channels) {
    static constexpr uint32_t kMasks[11] = {0,     0x1,   0x3,   0xB,   0x33,  0x3B,
                                            0x60F, 0x70F, 0x63F, 0xE3F, 0x563F};
    return channels < 11 ? kMasks[channels] : 0;
}

}  // namespace ovix::mp::util
