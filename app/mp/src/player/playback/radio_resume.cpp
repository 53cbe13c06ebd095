// Whether the start-up resumes a radio list: the radio directory then opens
// the list itself once it has loaded, and the all-songs list stays inactive.
//
// Threads: the main thread.
#include <cstdint>

#include "player/playback/playback_part.h"
#include "playlists/resume_refs.h"
#include "services/seam_log.h"

namespace ovix::mp {

namespace {

// SEAM: the internet-radio directories and their loading state come with the radio directories;
// none loads yet.
bool RadioDirectoryLoadingOrLoaded() {
    MP_SEAM("radio directory state");
    return false;
}

// SEAM: the internet-radio directories' providers come with the radio directories; no list id names
// one yet.
bool NamesRadioProvider(int64_t listId) {
    (void)listId;
    MP_SEAM("radio::FindProvider");
    return false;
}

}  // namespace

bool CPlayerPlayback::IsResumingRadio() const {
    if (!RadioDirectoryLoadingOrLoaded()) return false;
    SResumeReference reference;
    if (!ParseResumeReference(reference, savedListRef)) return false;
    return NamesRadioProvider(reference.listId);
}

}  // namespace ovix::mp
