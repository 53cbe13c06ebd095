// The player's equaliser preset list and the equaliser panel's widgets: every
// preset, free and bound, in the order of the preset file, the two indexes
// made from that list, the ids that say which preset is current, wanted next
// and last chosen freely, and the sliders and labels the panel shows the
// current preset's bands with.
//
// Threads: main thread under the global player lock (the settings load
// included). The list holds one reference to each preset; the previous
// preset reference holds one more while it is set.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "settings/eq_presets.h"

namespace ovix::gfx {
class IGUIButton;
class IGUISlider;
class IGUITextLabel;
class IRenderable;
class IRenderableGroup;
}  // namespace ovix::gfx

namespace ovix::mp {

struct SEqPresetListState {
    SEqPresetListState() = default;
    ~SEqPresetListState();
    SEqPresetListState(const SEqPresetListState&) = delete;
    SEqPresetListState& operator=(const SEqPresetListState&) = delete;

    using Node = EQPresetList::Nodes::iterator;
    EQPresetList list;
    // Preset id to its node; of two presets with one id the later one.
    std::unordered_map<uint32_t, Node> byId;
    // Device id to the presets bound to it, in list order.
    std::unordered_map<int64_t, std::vector<Node>> byDevice;
    // The last free preset made current is SETTING__EQ `PresetIdUnb` in the
    // settings block; the preset the next reload makes current is the DSP
    // options' `eqPresetToSelect`.
    // The channel whose bands the set-up screen edits; -1 the common bands.
    int32_t selectedChannel = -1;
    // The preset current before the last change (one reference), or none.
    SEQPresetRef* previous = nullptr;
    // The output device the route handling last chose a preset for; 0 none.
    int64_t openDeviceId = 0;
};

// The correction preset list ("fc_presets.xml"): the same preset records as
// the equaliser's, with a device index of its own (each device's presets most
// recently added first), the preset in force, the one kept in the DSP
// profile, the preset whose bands the engine has and the linear gain handed
// with them. Main thread; the list holds one reference to each preset and
// `applied` one more.
struct SFrcPresetListState {
    SFrcPresetListState() = default;
    ~SFrcPresetListState();
    SFrcPresetListState(const SFrcPresetListState&) = delete;
    SFrcPresetListState& operator=(const SFrcPresetListState&) = delete;

    using Node = EQPresetList::Nodes::iterator;
    EQPresetList list;
    std::unordered_map<int64_t, std::vector<Node>> byDevice;
    int32_t currentId = -1;
    SEQPresetRef* applied = nullptr;
    float gain = 1.0f;
};

// The equaliser panel's widgets, made by the panel builder (none until it
// runs), and the band count the panel was last built for.
struct SEqPanelState {
    std::vector<ovix::gfx::IGUISlider*> bandSliders;
    std::vector<ovix::gfx::IGUITextLabel*> bandLabels;
    // "Lbl[EQ-GAIN-MIN]" and "Lbl[EQ-GAIN-MAX]".
    ovix::gfx::IGUITextLabel* rangeLabels[2] = {nullptr, nullptr};
    ovix::gfx::IGUIButton* eqButton = nullptr;
    // "Lyr[EQ]", the preset line "LineG[EQ-PRST]", its caption "Lbl[EQ]",
    // "Lbl[EQ-GAIN-ZERO]" and the band switch "Sld[BAND-SWITCH]" (none while
    // every band has its slider).
    ovix::gfx::IRenderableGroup* layer = nullptr;
    ovix::gfx::IRenderable* presetLine = nullptr;
    ovix::gfx::IGUITextLabel* caption = nullptr;
    ovix::gfx::IGUITextLabel* zeroLabel = nullptr;
    ovix::gfx::IGUISlider* bandSwitch = nullptr;
    // The bands the panel stands for (at least 4) and the sliders it shows.
    int32_t bandCount = 0;
    int32_t sliderCount = 0;
};

// Where the panel's sliders go: the bands it stands for (4, or the preset's
// count when larger), how many sliders it shows, whether the band switch
// scrolls through the rest, and slot i's place, (firstX + i x step, y) in
// the panel's units.
struct SEqPanelLayout {
    int32_t bandCount = 4;
    int32_t sliderCount = 4;
    bool bandSwitch = false;
    float firstX = 0, step = 0, y = 0;
};
// The layout for a preset of `presetBands` bands (0 without a preset) with
// sliders `sliderWidth` units wide, on a layout of that excess per axis.
SEqPanelLayout ComputeEqPanelLayout(int32_t presetBands, float sliderWidth, float excessX,
                                    float excessY);
// The bands a slider reaches: the panel leaves alone a band past the last
// one an equaliser set holds.
inline constexpr int32_t kEqLastPanelBand = 60;
// The band switch's value (0 to 10000) for a band offset and back.
int32_t EqBandSwitchValue(int32_t offset, int32_t bandCount, int32_t sliderCount);
int32_t EqBandOffsetOfSwitch(int32_t value, int32_t bandCount, int32_t sliderCount);
// A band slider's value, hundredths of a dB (rounded half away from zero),
// for a gain in dB.
int32_t EqSliderValue(float gainDb);

// Whether the player has a product-data folder for "eq_presets.xml"; the
// list is neither loaded nor saved without one.
bool HasEqPresetFolder();

// The text a band label shows for a frequency (Hz), with the localised unit
// words: "1.3 kHz", "2 kHz", "999 Hz".
std::string FormatEqBandFrequency(float frequency, const std::string& hz, const std::string& khz);
// The band offset the panel keeps for a preset of `bandCount` bands shown on
// `sliders` sliders.
int32_t ClampedEqBandOffset(int32_t offset, int32_t bandCount, int32_t sliders);

}  // namespace ovix::mp
