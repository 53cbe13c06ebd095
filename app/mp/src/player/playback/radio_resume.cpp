// Whether the start-up resumes a radio list: the radio directory then opens
// the list itself once it has loaded, and the all-songs list stays inactive.
//
// Threads: the main thread.
#include <cstdint>

#include "online/install.h"
#include "online/radio_directory.h"
#include "player/lists/lists_part.h"
#include "player/lists/radio_providers.h"
#include "player/playback/playback_part.h"
#include "player/ports/playback_ports.h"
#include "playlists/resume_refs.h"

namespace ovix::mp {

namespace {

// A directory is loading or has loaded: an offered one holds its provider.
bool RadioDirectoryLoadingOrLoaded() {
    CRadioDirectory* table = online::GetRadioDirectory();
    if (table == nullptr) return false;
    for (uint32_t i = 0; i < 2; ++i)
        if (table->IsOffered(i) && table->GetProvider(i).provider != nullptr) return true;
    return false;
}

bool NamesRadioProvider(int64_t listId) {
    return radio::NamesProvider(static_cast<uint64_t>(listId));
}

}  // namespace

bool CPlayerPlayback::IsResumingRadio() const {
    if (!RadioDirectoryLoadingOrLoaded()) return false;
    // The list that played, as the start still holds it, or as the lists
    // keep it once its opening had to wait for the directory.
    const std::string& pending = PlaybackPorts().PlayerLists().UnresolvedListRef();
    const std::string& text = pending.empty() ? PlaybackPorts().SavedListPos() : pending;
    SResumeReference reference;
    if (!ParseResumeReference(reference, text)) return false;
    return NamesRadioProvider(reference.listId);
}

}  // namespace ovix::mp
