#include "player/settings_rows.h"

namespace ovix::mp {

void InstallPlayerSettingRows() {
    // Each area's install call, one line per area.
    InstallDspRows();
    InstallUiRows();
    InstallPlaybackRows();
    InstallMiscRows();
    InstallLibraryRows();
}

}  // namespace ovix::mp
