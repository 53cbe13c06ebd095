#include "player/host/rows/settings_rows.h"

#include "settings/audio_profiles.h"

namespace ovix::mp {

void InstallPlayerSettingRows() {
    // Each area's install call, one line per area.
    InstallLibraryRows();
    settings::InstallProfileSettingArea();
    InstallDspRows();
    InstallEqPresetFileRow();
    InstallUiRows();
    InstallPlaybackRows();
    InstallMiscRows();
    InstallRecorderRows();
}

}  // namespace ovix::mp
