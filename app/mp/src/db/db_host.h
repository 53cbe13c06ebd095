// What the library database needs of the player core, which sits above it:
// the library folder with its default, the temporary folder, the device's
// identity, the new-database mark the start-up checks read, the host of
// the localisation table, the player's time stamp and the running scan. The player
// installs its implementation before it makes the database object; until then
// the defaults answer as a player without those parts would: no folders (the
// database then lies in the process's current folder), no identity, no mark.
//
// Threads: installed and removed on the thread that starts and stops the
// player, while no database object exists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/text.h"

namespace ovix::mp {
class ILocalizationHost;
}

namespace ovix::mp::db {

// The player options that order the library caches' lists: the `DbNoPrefix`
// key of "SETTING__MLIBRARY" and the `SortAlbums`, `SortArtistAlbums` and
// `SortComposerAlbums` keys of "SETTING__MISC".
struct SLibraryOrder {
    bool noPrefix = false;  // names sort after a leading article
    std::int32_t sortAlbums = 0;
    std::int32_t sortArtistAlbums = 0;
    std::int32_t sortComposerAlbums = 0;
};

class IDbHost {
public:
    virtual ~IDbHost() = default;

    // The player's library folder (UTF-8); the database file lies in it.
    virtual std::string GetLibraryFolder() { return {}; }
    // Resets the player's library folder to its default and answers the new
    // folder.
    virtual std::string ResetLibraryFolder() { return {}; }
    // Folder for the database layer's temporary files; empty: the layer's own.
    virtual std::string GetTempFolder() { return {}; }
    // The text that identifies this device and installation.
    virtual std::string GetDeviceIdentity() { return {}; }
    // The open created a new database: the start-up checks save the settings
    // once.
    virtual void MarkNewDatabase() {}
    // Where the localisation table finds its string folders and saved
    // language; null: the table's defaults.
    virtual ILocalizationHost* GetLocalizationHost() { return nullptr; }
    // True on the player's main thread (or a thread holding the global GUI
    // lock): only there may the library caches be read; every other thread
    // reads the tables through SQL.
    virtual bool IsMainThread() { return false; }

    // The library browser's side (main thread).
    // The player's "SearchSongDetails" mask: bit 0 title, 2 album, 4 artist,
    // 6 composer; the player's default is the title alone.
    virtual std::uint32_t GetSearchSongDetails() { return 1; }
    // The search results were dropped: the open search lists let go of them
    // ("DEVENT_TYPE__CLEAR_SEARCH", once the player's event bus is ready).
    virtual void NotifySearchCleared();
    // Checks which sources are reachable and enables or disables them (their
    // Ignore option).
    virtual void CheckSourceAvailability();
    // Rebuilds the player's list of library root paths.
    virtual void RefreshLibraryRoots();
    // The name of the tempo range that holds `bpm`; false when it has none.
    virtual bool GetTempoRangeName(std::int32_t bpm, WString& out);
    // The player options "Playlist" and "RecentlyAdded" are both on: the
    // track writer marks new tracks as recently added.
    virtual bool MarksRecentlyAdded() { return false; }
    // The player's time stamp (wall-clock seconds of its last clock tick);
    // without a player the wall clock. Any thread.
    virtual std::int64_t GetTimestamp();
    // Drop the queued loudness or tempo analysis of a track whose data goes
    // (the player's worker, when it has one).
    virtual void RemoveLoudnessJob(std::uint64_t track_id);
    virtual void RemoveTempoJob(std::uint64_t track_id);
    // The source whose library scan is running, 0 for none; anybody may change
    // it to cancel the scan, and a file check of any other source stops
    // without deleting anything.
    virtual std::uint32_t GetActiveScanSource() { return 0; }

    // ---- the library caches (main thread) ----
    // The orders of the caches' sorted lists.
    virtual SLibraryOrder GetLibraryOrder() { return {}; }
    // True while the player exists and is neither stopping, nor reloading its
    // library state, nor tearing down its screens: only then do the caches
    // announce that they were dropped.
    virtual bool MayAnnounceLibraryChanges() { return false; }
    // Dispatches the event type named `type_name` ("DEVENT_TYPE__...") on the
    // player's event bus with the argument pair {kind, value}.
    virtual void DispatchEvent(const char* type_name, std::int64_t kind, std::int64_t value) {}

    // ---- the equaliser bindings' calls up to the player ----
    // True while the player object exists.
    virtual bool HasPlayer() { return false; }
    // True while the player's settings load runs (main thread).
    virtual bool IsLoadingSettings() { return false; }
    // Posts the player's task that forgets an unbound item on the main
    // thread; false when nothing was posted. Any thread.
    virtual bool PostEqBindingRemoved(std::uint32_t category, std::uint64_t id) { return false; }
    // The player's equaliser list (main thread): whether it holds a preset
    // of the id, and its removal (true when removed).
    virtual bool HasEqPreset(std::int32_t id) { return false; }
    virtual bool RemoveEqPreset(std::int32_t id) { return false; }
    // Sets bit n of the player's changed-areas mask.
    virtual void SetSettingsChanged(std::uint32_t bit) {}
    // The tracks of the item's play list (category, id) when the player had
    // to load it from the library (false when it was open already or cannot
    // be loaded); their analysis records go with the binding.
    virtual bool CollectLoadedItemTracks(std::uint32_t category, std::uint64_t id,
                                         std::vector<std::uint64_t>& tracks) {
        return false;
    }
};

// The installed host (never null: the defaults when none is installed).
IDbHost& Host();
// Installs an implementation; null restores the default.
void SetHost(IDbHost* host);

}  // namespace ovix::mp::db
