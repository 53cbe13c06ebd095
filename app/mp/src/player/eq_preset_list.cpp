// The player's equaliser preset list: loading and indexing it, making a
// preset current by id, by the open output device or by the output kind,
// adding and removing presets, and the presets bound to genres, albums and
// folders together with their library bindings.
#include "player/eq_preset_list.h"

#include <memory>

#include "player/player.h"

namespace ovix::mp {

SEqPresetListState::~SEqPresetListState() { ReleaseEqPresetRef(previous); }

void CPlayer::SEqStateDelete::operator()(SEqPresetListState* state) const { delete state; }
void CPlayer::SEqStateDelete::operator()(SEqPanelState* state) const { delete state; }

SEqPresetListState& CPlayer::EqPresets() const {
    if (!eqPresets) eqPresets.reset(new SEqPresetListState);
    return *eqPresets;
}

EQPresetList& CPlayer::GetEqPresetList() const { return EqPresets().list; }

SEqPanelState& CPlayer::EqPanel() {
    if (!eqPanel) eqPanel.reset(new SEqPanelState);
    return *eqPanel;
}

}  // namespace ovix::mp
