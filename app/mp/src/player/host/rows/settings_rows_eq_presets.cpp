// The equaliser and correction preset files as settings areas: the save of
// a bit writes the player's list to "eq_presets.xml" or "fc_presets.xml"
// (beside the old file, then renamed over it). The files are read by the
// lists' reloads, not by the load of the rows, so the areas have no parser.
#include "player/host/player_object.h"
#include "player/host/rows/settings_rows.h"
#include "settings/setting_areas.h"

namespace ovix::mp {

namespace {

bool SaveEqPresetFile(sql::IDevice*, sql::INamedTransaction*) {
    const CPlayer* player = GetPlayer();
    return player != nullptr && player->SaveEqPresetFile();
}

// The correction list likewise, to "fc_presets.xml".
bool SaveFcPresetFile(sql::IDevice*, sql::INamedTransaction*) {
    const CPlayer* player = GetPlayer();
    return player != nullptr && player->SaveFcPresetFile();
}

}  // namespace

void InstallEqPresetFileRow() {
    settings::SSettingArea area = settings::GetSettingArea(settings::kAreaEqPresetFile);
    area.writer = &SaveEqPresetFile;
    area.parser = nullptr;
    area.pass = settings::ELoadPass::kNone;
    settings::InstallSettingArea(settings::kAreaEqPresetFile, area);
    settings::SSettingArea correction = settings::GetSettingArea(settings::kAreaFcPresetFile);
    correction.writer = &SaveFcPresetFile;
    correction.parser = nullptr;
    correction.pass = settings::ELoadPass::kNone;
    settings::InstallSettingArea(settings::kAreaFcPresetFile, correction);
}

}  // namespace ovix::mp
