// The start-up pass: the settings rows loaded and applied after the engine
// start (and after a restore), and the new database's first save.
#include "db/db.h"
#include "player/player.h"
#include "player/player_hosts.h"
#include "services/seam_log.h"
#include "settings/setting_areas.h"

namespace ovix::mp {

namespace {

// The rest of the pass (feature options, first-run interface defaults,
// orientation, output listener, analysis workers, browser lists, network
// start, settings-version job, source refresh, play on start) lands with its
// subsystems.
// SEAM: the start-up pass's steps after the settings load
void RunStartupStepsNotBuilt() {
    MP_SEAM("CPlayer::RunStartupPass: steps after the settings load");
}

}  // namespace

bool CPlayer::RunStartupPass(bool interfacePass, bool /*keepTimers*/) {
    // The setters the rows reach note nothing in a profile while they load.
    struct SLoadScope {
        bool& flag;
        explicit SLoadScope(bool& f) : flag(f) { flag = true; }
        ~SLoadScope() { flag = false; }
    } loading(dsp.loadingSettings);
    if (!interfacePass) {
        // The built-in DSP defaults come first; the rows then override them.
        ResetDspDefaults();
        // A row that does not parse, or a table without rows (a new
        // database), keeps the defaults the constructor set: the pass goes on.
        if (CDb* db = GetPlayerDatabase()) db->LoadSettings();
        if (newDatabase) SetDirtyFlag(settings::kAreaMisc);
    } else if (newDatabase) {
        // The first frame of a new database saves its rows once.
        SetDirtyFlag(settings::kAreaMisc);
        SaveSettings(true);
        newDatabase = false;
    }
    RunStartupStepsNotBuilt();
    return true;
}

}  // namespace ovix::mp
