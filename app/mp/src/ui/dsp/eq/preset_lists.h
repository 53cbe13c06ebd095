// The player's two preset lists as the preset dialogs reach them: the
// equaliser presets and the frequency-correction presets are one kind of
// record in two lists with parallel operations, so the dialogs name the list
// by a flag (true: correction) and this maps it onto the player's calls once.
// Also the counted hold of a preset for the length of a call.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>

#include "player/dsp/dsp_part.h"
#include "settings/eq_presets.h"
#include "settings/setting_areas.h"

namespace ovix::mp::dspdialogs {

inline constexpr const char* kEqPresetListWindowId = "EQPRST-LIST";
inline constexpr const char* kFcPresetListWindowId = "FCPRST-LIST";
inline constexpr const char* kPresetSetupWindowId = "EQPRST-MNG";

inline const char* PresetListWindowId(bool correction) {
    return correction ? kFcPresetListWindowId : kEqPresetListWindowId;
}

// One counted reference, dropped when the hold goes.
class CHeldEqPreset {
public:
    explicit CHeldEqPreset(SEQPresetRef* box) : box_(box) {}
    ~CHeldEqPreset() { ReleaseEqPresetRef(box_); }
    CHeldEqPreset(const CHeldEqPreset&) = delete;
    CHeldEqPreset& operator=(const CHeldEqPreset&) = delete;
    SEQPresetRef* box() const { return box_; }
    SEQPreset* get() const { return box_ != nullptr ? box_->object : nullptr; }
    explicit operator bool() const { return get() != nullptr; }

private:
    SEQPresetRef* box_;
};

inline EQPresetList& PresetListOf(CPlayerDsp& player, bool correction) {
    return correction ? player.GetFrcPresetList() : player.GetEqPresetList();
}

inline int32_t CurrentPresetIdOf(CPlayerDsp& player, bool correction) {
    if (correction) return player.GetCurrentFrcPresetId();
    return player.DspOptions().currentEqPreset != nullptr ? player.DspOptions().currentEqPresetId
                                                          : -1;
}

// A counted reference to the preset of that id, or null.
inline SEQPresetRef* LockPresetOf(CPlayerDsp& player, bool correction, int32_t id) {
    return correction ? player.LockFcPreset(id) : player.LockEqPreset(id);
}

inline int32_t MaxPresetIdOf(CPlayerDsp& player, bool correction) {
    return correction ? player.GetFcPresetMaxId() : player.GetMaxEqPresetId();
}

// Bit k: the preset is the one of output kind k.
inline uint32_t OutputKindsOf(CPlayerDsp& player, bool correction, int32_t id) {
    uint32_t mask = 0;
    if (correction)
        player.GetCorrectionPresetOutputKinds(id, mask);
    else
        player.GetEqPresetOutputKinds(id, mask);
    return mask;
}

// The player's preset file's save request and its settings row's.
inline uint32_t PresetFileArea(bool correction) {
    return correction ? settings::kAreaFcPresetFile : settings::kAreaEqPresetFile;
}
inline uint32_t PresetRowArea(bool correction) {
    return correction ? settings::kAreaDspFrc : settings::kAreaEq;
}

}  // namespace ovix::mp::dspdialogs
