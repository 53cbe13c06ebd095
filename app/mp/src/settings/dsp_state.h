// The record of one DSP profile, named after the elements and attributes of
// the profile file. The profile list owns the records; the player's DSP
// state is the record of the current profile, into which every DSP setter
// notes its change while a profile is active (a mirror: the player's live
// options stay the truth while it runs).
//
// Threads: the main thread only.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace ovix::mp {

struct SDspState {
    struct SStage {
        uint8_t active = 0;
        int32_t preset = 0;
    };
    struct SOutputFilter {
        uint8_t active = 0;
        int32_t id = 1;  // "FILTER__LOWPASS"
        float freq = 11025.0f;
        int32_t ptype = 0;
        float param = 0.70710677f;
        float gain = 0.0f;
    };
    struct SSilence {
        uint8_t active = 0;
        float silenceThreshold = -40.0f;
        uint32_t timeSilence = 100;
        uint32_t timeSound = 1000;
    };
    struct SHardware {
        uint8_t followSrcFreq = 0;
        uint8_t upmix = 1;
        uint8_t hwVolume = 1;
        uint8_t processing64bit = 0;
        uint8_t deviceEfx = 0;
        uint8_t oversample = 0;
        uint32_t oversampleFreqMax = 0;
    };

    int64_t id = 0;
    std::string name;
    // The record came from its store (the table or the file), or was since
    // given the player's state; not part of the data text.
    bool stored = false;
    std::set<int64_t> boundDevices;
    // dB, used while the equaliser is off. A new profile starts at 0 dB, the
    // player's own start value, so applying it leaves the level as it was.
    float preamp = 0.0f;
    uint32_t stereoDsp = 0;  // 0 crossfeed, 1 surround
    SStage eq{0, -1};
    SStage fc{0, -1};
    SStage compressor;
    SStage agc;
    struct {
        uint8_t active = 0;
        int32_t type = 2;
    } dither;
    uint8_t agpActive = 0;
    uint8_t tempoActive = 0;
    SStage crossfeed;
    SStage surround;
    SStage crossover;
    uint8_t pseudostereoActive = 0;
    struct {
        uint8_t active = 0;
        std::string state = "[]";
    } vst;
    SOutputFilter recFilter;
    SSilence silence;
    SHardware hw;
    struct {
        uint8_t active = 0;
        uint8_t native = 1;
        uint8_t volCtrl = 1;
    } dsd;
    struct {
        uint8_t active = 0;
        uint8_t type = 2;
        uint8_t thread = 0;
    } pcmToDsd;
};

}  // namespace ovix::mp
