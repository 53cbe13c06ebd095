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

// The equaliser panel's widgets, made by the panel builder (none until it
// runs), and the band count the panel was last built for.
struct SEqPanelState {
    std::vector<ovix::gfx::IGUISlider*> bandSliders;
    std::vector<ovix::gfx::IGUITextLabel*> bandLabels;
    ovix::gfx::IGUITextLabel* rangeLabels[2] = {nullptr, nullptr};
    ovix::gfx::IGUIButton* eqButton = nullptr;
};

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
