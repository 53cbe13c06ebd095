// Operations of the play list that neighbouring parts bring (the entry texts
// and the playlist-file export), called by the loaders and the removal. Until
// they are linked these keep the list as it is and are logged once. Each is
// weak so that the owner's definition takes its place without a change here.
#include "playlists/play_list.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: UpdateEntryTitles comes with the entry texts; the texts stay as loaded.
__attribute__((weak)) void CPlayList::UpdateEntryTitles(const SortSetting*) {
    MP_SEAM("CPlayList::UpdateEntryTitles");
}

}  // namespace ovix::mp
