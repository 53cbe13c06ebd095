/*
 * Gives the filter set-up its way into the player's sound filter through two functions in one
 * constant table: one hands out the record to edit, the other copies an edited band back and
 * applies it. Without a player the first yields null and the second does nothing.
 */
#include "ui/dsp/filters/sound_filter_edit.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/playback/playback_part.h"
#include "settings/eq_presets.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_entries.h"

namespace ovix::mp::dspdialogs {

namespace {

void* SoundFilterRecord() {
    CPlayerCore* player = GetPlayerPart<CPlayerCore>();
    return player != nullptr ? &player->PlayerDsp().MutableDspOptions().soundFilter : nullptr;
}

// Every edit reaches the playing sound at once; only Done marks the gain
// settings, where the sound filter is stored.
void SoundFilterEdited(const SEQBand* band, bool done) {
    CPlayerCore* player = GetPlayerPart<CPlayerCore>();
    if (player == nullptr || band == nullptr) return;
    // The band is copied as raw bytes, so a size that differs from the stored filter must stop the
    // build.
    static_assert(sizeof(SEQBand) == sizeof(player->PlayerDsp().DspOptions().soundFilter));
    std::array<uint8_t, sizeof(SEQBand)> record{};
    std::memcpy(record.data(), band, record.size());
    // The parameters go in before the apply call, which is given none itself.
    player->PlayerPlayback().SetSoundFilterParams(record);
    player->PlayerPlayback().ApplySoundFilter();
    if (done) player->SetDirtyFlag(settings::kAreaGain);
}

const SSoundFilterAccess kAccess = {&SoundFilterRecord, &SoundFilterEdited};

}  // namespace

void InstallSoundFilterAccess(bool on) { SetSoundFilterAccess(on ? &kAccess : nullptr); }

}  // namespace ovix::mp::dspdialogs
