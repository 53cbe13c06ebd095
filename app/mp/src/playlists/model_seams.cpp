// The play list model's finishing, removal and index operations, which the
// loaders and the removal call. They come with the model's editing; until it
// is linked these keep the list as it is and are logged once. Each is weak so
// that the model's own definition takes its place without a change here.
#include "playlists/play_list.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: Finalize comes with the model; the list stays as the loader left it.
__attribute__((weak)) void CPlayList::Finalize() { MP_SEAM("CPlayList::Finalize"); }

// SEAM: RemoveAt comes with the model's editing; nothing is removed.
__attribute__((weak)) int32_t CPlayList::RemoveAt(PLEntryList::iterator) {
    MP_SEAM("CPlayList::RemoveAt");
    return 0;
}

// SEAM: PurgeGroups comes with the model's editing; the groups stay.
__attribute__((weak)) void CPlayList::PurgeGroups() { MP_SEAM("CPlayList::PurgeGroups"); }

// SEAM: RebuildIndex comes with the model's editing; the index stays.
__attribute__((weak)) void CPlayList::RebuildIndex() { MP_SEAM("CPlayList::RebuildIndex"); }

}  // namespace ovix::mp
