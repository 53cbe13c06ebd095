// The player's live options of its DSP stages, volumes and loop modes, named
// after the settings keys that persist them, with the built-in preset records
// of the stages (the fade modes and the output fade are the playback part's,
// ports/playback_ports.h). Plain data held by the player; main thread under
// the global player lock.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "player/state/loop_types.h"

namespace ovix::mp {

struct SDspState;
struct SEQPresetRef;

// SETTING__DSP_AGC: one automatic gain control preset (effect type 12, slots 0-3).
struct SAgcPreset {
    float TargetGain = 0.0f;
    float Window = 0.0f;
    float AmpGainMin = 0.0f;
    float AmpGainMax = 0.0f;
};

// SETTING__DSP_COMPRESSOR: one compressor preset, the 14 words of effect
// type 13's slots 0-13 in this order.
struct SCompressorPreset {
    float Ratio = 0.0f;
    float Threshold = 0.0f;
    float Knee = 0.0f;
    float Attack = 0.0f;
    float Release = 0.0f;
    float Lookahead = 0.0f;
    float Window = 0.0f;
    float OutputGain = 0.0f;
    uint32_t Filter = 0;  // side-chain filter on
    uint32_t filterKind = 0;
    float filterFrequency = 0.0f;
    uint32_t filterForm = 0;  // 0 Q, 1 bandwidth, 2 shelf slope
    float filterQ = 0.0f;
    float filterGain = 0.0f;
};
static_assert(sizeof(SCompressorPreset) == 14 * 4);

// SETTING__DSP_CF: one crossfeed preset, as the master mix takes it.
struct SCrossfeedPreset {
    float Frequency = 0.0f;
    float Level = 0.0f;  // dB
};
static_assert(sizeof(SCrossfeedPreset) == 8);

// SETTING__DSP_RACE: one surround preset, as the master mix takes it.
struct SSurroundPreset {
    uint32_t ModeId = 0;
    float attenuation = 0.0f;  // dB
    float delay = 0.0f;        // microseconds
    uint32_t lowFrequency = 0;
    uint32_t highFrequency = 0;
};
static_assert(sizeof(SSurroundPreset) == 20);

// A filter record laid out as the engine's filter set-up and band record
// (kind, frequency Hz, width form: 0 Q, 1 bandwidth, 2 slope, 3 none; width;
// gain dB).
struct SFilterRecord {
    uint32_t kind = 0;
    float frequency = 0.0f;
    uint32_t widthForm = 3;
    float width = 0.0f;
    float gain = 0.0f;
};
static_assert(sizeof(SFilterRecord) == 20);

// SETTING__DSP_CROSSOVER: one output of a crossover preset, laid out as the
// engine's crossover output record.
struct SCrossoverOutputRecord {
    float Delay = 0.0f;  // ms
    float Gain = 0.0f;   // dB
    uint32_t FltEnabled = 0;
    uint32_t FltOrder = 0;
    SFilterRecord band;
    float RangeHF = 0.0f;
};
static_assert(sizeof(SCrossoverOutputRecord) == 40);

// One crossover preset: the 444 bytes of effect type 16's block from its
// output mask on (bit j: output j in use).
struct SCrossoverPreset {
    uint32_t outputMask = 0;
    std::array<SCrossoverOutputRecord, 11> outputs{};
};
static_assert(sizeof(SCrossoverPreset) == 444);

// The equaliser's band gain range (dB) and Q range: one pair each for the
// whole program, not per player. Main thread.
struct SEqRanges {
    float gainMin = -12.0f;
    float gainMax = 12.0f;
    float qMin = 0.01f;
    float qMax = 5.0f;
};
inline SEqRanges g_eqRanges;

struct SDspOptions {
    // SETTING__DSP_AGC
    bool agcEnabled = false;
    int32_t agcId = 0;
    std::array<SAgcPreset, 3> agcPresets{};
    // SETTING__DSP_COMPRESSOR
    bool compressorEnabled = false;
    int32_t compressorId = 0;
    std::array<SCompressorPreset, 3> compressorPresets{};
    // SETTING__DSP_CF
    bool crossfeedEnabled = false;
    int32_t crossfeedId = 0;
    std::array<SCrossfeedPreset, 3> crossfeedPresets{};
    // SETTING__DSP_RACE
    bool surroundEnabled = false;
    int32_t surroundId = 0;
    std::array<SSurroundPreset, 8> surroundPresets{};
    // SETTING__DSP_CROSSOVER
    bool crossoverEnabled = false;
    int32_t crossoverId = 0;
    bool crossoverDelayHF = false;
    int32_t crossoverDelayType = 0;
    std::array<SCrossoverPreset, 3> crossoverPresets{};
    // SETTING__DSP_TEMPO `Enabled`, `SaveTone` (`Value`, `ValuePS` in the block)
    bool tempoEnabled = false;
    bool tempoSaveTone = false;
    // SETTING__DSP_REVERB `Enabled` (`Id`, `MixLevel` in the block)
    bool reverbEnabled = false;
    // SETTING__GAIN dither switch (its type is the block's `DitherType`)
    bool ditherEnabled = false;
    // 0 crossfeed, 1 surround.
    int32_t stereoDspType = 0;
    // The pitch shifter (effect type 9) stands in the engine chain.
    bool pitchStageActive = false;
    // The rate last given to the current sound (1 while tempo is off).
    float playbackRate = 1.0f;
    // SETTING__DSP_COMMON `EffectChainOrder`: effect kinds in chain order.
    std::vector<int64_t> effectOrder;
    // The equaliser panel: first band shown (`EQBandMin`), its slider count,
    // the band count it shows, and whose bands it shows (-1 the common set).
    int32_t eqBandOffset = 0;
    int32_t eqBandSliders = 0;
    int32_t eqShownBandCount = 0;
    int32_t eqChannel = -1;
    // The current equaliser preset (one reference held), none at first.
    SEQPresetRef* currentEqPreset = nullptr;
    int32_t currentEqPresetId = -1;
    // The stored track gain in force and that track's keep-preamp flag.
    bool trackGainInForce = false;
    bool trackKeepPreamp = false;
    // The active profile's record (owned by the profile list; none until a
    // profile is applied) and its id.
    SDspState* activeProfile = nullptr;
    int64_t activeProfileId = 0;
    // Set while a profile is applied or SwitchDspStages runs.
    bool applyingProfile = false;
    // Set while the start-up pass loads and applies the settings rows.
    bool loadingSettings = false;

    // The preset the next reload of the equaliser preset list selects (all
    // bits: the reload's own choice), read from SETTING__EQ `PresetIdUnb`.
    uint32_t eqPresetToSelect = 0xFFFFFFFFu;
    // The output stage: SETTING__DSP_FRC `Enabled`, its preset bound to each
    // output kind (0 speaker .. 5 upnp), the linear gain applied with the
    // correction; the sub-mix's bus filter and the per-sound cut filter
    // (switch, record, cut frequency in Hz).
    bool frcEnabled = true;
    std::array<uint32_t, 6> frcBindings{};
    float frcGain = 1.0f;
    bool busFilterEnabled = false;
    SFilterRecord busFilter{1, 11025.0f, 0, 0.70710677f, 0.0f};  // low-pass
    bool soundFilterEnabled = false;
    // The per-sound filter's switch: the record handed to the sound as it is.
    bool filterEnabled = false;
    SFilterRecord soundFilter{9, 20000.0f, 1, 1.0f, 0.0f};  // band-stop
    float soundFilterFrequency = 20000.0f;
};

}  // namespace ovix::mp
