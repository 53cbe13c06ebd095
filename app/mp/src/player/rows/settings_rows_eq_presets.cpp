// The equaliser preset file as a settings area: the save of its bit writes
// the player's preset list to "eq_presets.xml" (beside the old file, then
// renamed over it). The file is read by the list's reload, not by the load
// of the rows, so the area has no parser.
#include "player/dsp/eq_preset_list.h"
#include "player/player.h"
#include "player/rows/settings_rows.h"
#include "settings/preset_files.h"
#include "settings/setting_areas.h"

namespace ovix::mp {

namespace {

bool SaveEqPresetFile(sql::IDevice*, sql::INamedTransaction*) {
    const CPlayer* player = GetPlayer();
    if (player == nullptr) return false;
    // A list that was never loaded (or could not be) is not written over
    // the file: there is nothing of it to keep.
    if (player->GetEqPresetList().size() == 0 || !HasEqPresetFolder()) return true;
    return SaveEqPresets(player->GetEqPresetList());
}

}  // namespace

void InstallEqPresetFileRow() {
    settings::SSettingArea area = settings::GetSettingArea(settings::kAreaEqPresetFile);
    area.writer = &SaveEqPresetFile;
    area.parser = nullptr;
    area.pass = settings::ELoadPass::kNone;
    settings::InstallSettingArea(settings::kAreaEqPresetFile, area);
}

}  // namespace ovix::mp
