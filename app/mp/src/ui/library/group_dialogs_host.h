// What the group dialogs (a library group's management, its set-up with the
// sort-mode chooser, and a radio entry's management) ask of the player: its
// options, the queue, the browser and the notices. The player installs its
// implementation when the dialogs are registered; until then (and in tests
// that install none) the defaults answer as a player without an interface:
// every option off, nothing is queued, refreshed or shown.
//
// Threads: the main thread only, under the player's global lock. The host
// outlives every dialog opened while it is installed.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp {

// A radio directory as the radio entry dialog shows it.
struct SRadioProviderRow {
    uint32_t id = 0;
    std::string name, description, site;  // UTF-8
};

class IGroupDialogsHost {
public:
    virtual ~IGroupDialogsHost() = default;

    // The player's options "Queue:", "Playlist:" and "Rating:".
    virtual bool IsQueueOptionOn() { return false; }
    virtual bool IsPlaylistOptionOn() { return false; }
    virtual bool IsRatingOptionOn() { return false; }
    // The library's composer category is enabled ("MediaLibrary:").
    virtual bool IsComposerCategoryOn() { return false; }
    // The library holds tracks with an analysed tempo.
    virtual bool HasAnalysedTempo() { return false; }
    // The active list is the play queue and holds entries.
    virtual bool IsQueueActiveWithEntries() { return false; }

    // The group's tracks put into the queue (emptied first with `clear`),
    // which becomes the active list; false when the queue or the group's
    // list cannot be had.
    virtual bool EnqueueGroup(int32_t kind, uint64_t id, bool clear) { return false; }
    // Inserted after the current track of the open queue.
    virtual bool EnqueueGroupNext(int32_t kind, uint64_t id) { return false; }
    // Taken out of the open queue (the current track skipped first when it
    // belongs to the group).
    virtual bool DequeueGroup(int32_t kind, uint64_t id) { return false; }
    virtual void ToggleMultiSelect() {}
    // Binds the current equaliser preset to a genre, album or folder.
    virtual bool BindCurrentEqPreset(int32_t kind, uint64_t id) { return false; }
    virtual void UnbindEqPreset(int32_t kind, uint64_t id) {}
    // A playlist's new display name in the library.
    virtual bool RenamePlaylist(uint64_t id, const std::u16string& name) { return false; }
    // The library's ratings of one value deleted, with the open rating list
    // emptied and the rating displays refreshed.
    virtual void ClearRating(uint64_t rating) {}
    // A playlist file was renamed: the library forgets the old file's rows
    // and reads the list again from the new one.
    virtual void PlaylistFileRenamed(uint64_t id, const std::string& new_path) {}
    // The browser's rows of a list kind built again (counts too).
    virtual void RefreshCategory(int32_t kind) {}

    // A group's stored sort setting changed: the player's media server
    // hears of it and the group's open list is sorted and drawn again.
    virtual void OnGroupSetupStored(int32_t kind, uint64_t id) {}

    // The radio directory whose 32-bit id is the low half of `id`; false
    // for a station's id.
    virtual bool FindRadioProvider(uint64_t id, SRadioProviderRow& out) { return false; }
    // The directory's station list loaded again.
    virtual void RefreshRadioProvider(uint32_t id) {}

    // A refusal or failure: the cancel notice, and a log line naming it.
    virtual void Refuse(const std::string& cause) {}
};

// The installed host, or the default one; never null.
void SetGroupDialogsHost(IGroupDialogsHost* host);
IGroupDialogsHost& GroupDialogsHost();

}  // namespace ovix::mp
