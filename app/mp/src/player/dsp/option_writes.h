// The writes of the DSP stages' options (the DSP part's) that callers
// outside the DSP's files make, each of one value the caller then applies and
// marks: the equaliser panel's view, the chain's order, the crossover's delay
// units; the player's end letting the current preset go; the settings load's
// mark and a profile record that left its list. Main thread.
#pragma once

#include <cstdint>
#include <vector>

namespace ovix::mp {
class CPlayerDsp;
struct SDspState;
}  // namespace ovix::mp

namespace ovix::mp::dsp {

// The equaliser panel's view: the first band shown ("EQBandMin"), the bands
// the current preset shows, the panel's sliders, and whose bands it shows
// (-1 the common set).
void StoreEqBandOffset(CPlayerDsp& player, int32_t offset);
void StoreEqShownBands(CPlayerDsp& player, int32_t count);
void StoreEqBandSliders(CPlayerDsp& player, int32_t sliders);
void StoreEqChannel(CPlayerDsp& player, int32_t channel);
// The chain's order (effect kinds) and the crossover's delay units.
void StoreEffectOrder(CPlayerDsp& player, const std::vector<int64_t>& order);
void StoreCrossoverDelayUnits(CPlayerDsp& player, bool emulateHf, int32_t type);
// The player's end: the current equaliser preset's reference let go.
void DropCurrentEqPreset(CPlayerDsp& player);
// Set while the start-up pass loads and applies the settings rows: the
// setters they reach note nothing in a profile meanwhile.
void SetSettingsLoading(CPlayerDsp& player, bool on);
// A profile record that leaves its list is no longer the active one.
void ForgetProfile(CPlayerDsp& player, const SDspState* record);

}  // namespace ovix::mp::dsp
