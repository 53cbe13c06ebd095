#include "player/start/start_services.h"

#include "db/db.h"
#include "fs/documents.h"
#include "fs/platform_places.h"
#include "player/player.h"
#include "services/seam_log.h"

namespace ovix::mp {

void SetGrantedFolders(const char* folders) {
    // The first folder is the Documents folder that "idoc://" names; the
    // music place it was stored as starts empty.
    fs::SetGrantedFolders(folders);
    fs::SetDocumentsFolder(fs::MusicPlaceFolder());
    fs::SetMusicPlaceFolder("");
}

void ReloadLibraryCaches(CDb& db, CPlayer& player) {
    db.ReloadLibraryCaches(true);
    player.PostListsRefresh(false, true, false);
}

// SEAM: StartMdnsBrowse comes with the Chromecast discovery; until then nothing starts.
void StartMdnsBrowse(CPlayer&) { MP_SEAM("StartMdnsBrowse"); }

// SEAM: StopMdnsBrowse comes with the Chromecast discovery; until then nothing runs.
void StopMdnsBrowse() { MP_SEAM("StopMdnsBrowse"); }

// The start's route (the platform's mask with the speaker) as a route change
// of its kind; a non-zero `flags` keeps it from playing or pausing.
void ApplyOutputConfiguration(CPlayer& player, uint32_t routeMask, int32_t mode, int32_t flags) {
    player.OnAudioRouteChange(routeMask, mode, flags != 0);
}

// The stop withdraws a running scan and drops the queued ones before the
// task processor stops.
void CancelSourceRefresh(CPlayer& player) { player.RefreshSources(false); }

}  // namespace ovix::mp
