// What the play lists, the folder scan and the source jobs need of the player
// above them. The player installs its host at start-up; until then (and in
// tests that install none) the default answers as "no player": lists are
// destroyed at once, nothing is posted, no scan token is set.
//
// Threads: the installed host must outlive every call; it is installed on the
// main thread before other threads start. Each hook says which threads call it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "util/text.h"

namespace ovix::mp {

class CPlayList;

class IListsHost {
public:
    virtual ~IListsHost() = default;

    // ---- The model.
    // Hands the list to the player's release (it leaves the map of open lists
    // and the active list, "DEVENT_TYPE__PLIST_INACTIVE" is announced, it is
    // destroyed). False when there is no player: the caller destroys it.
    // Main thread or under the global lock.
    virtual bool ReleasePlayList(CPlayList*) { return false; }
    // The library's display name of a category item (list kind, id); false
    // (and `out` untouched) when it has none or there is no library. The
    // thread that builds the list's title.
    virtual bool GetCategoryItemName(uint32_t kind, uint64_t id, WString& out) { return false; }
    // Rewrites a text holding right-to-left characters into display order, in
    // place. Without a player the text stays in logical order. Any thread.
    virtual void ReorderToVisual(WString& text) {}

    // ---- Shuffle and navigation.

    // ---- Entry texts and sort.
    // Main thread or under the global lock, or a loader's thread for a list
    // the player does not know yet. Texts handed out are borrowed from the
    // library's caches and live until the caches reload.
    //
    // The library option `DbNoPrefix`: text modes sort in natural order after
    // a leading article instead of by the plain folded comparison.
    virtual bool SortsAfterArticles() { return false; }
    // The option "FNameAsMeta": folder lists (kind 9) show file names.
    virtual bool FileNamesAsTexts() { return false; }
    // The stored sort setup of a list (kind, id), else that of the kind's id
    // 0, else the kind's built-in mode with flags 0; false (outputs unchanged)
    // when none is stored and the built-in mode is the default.
    virtual bool GetGroupSortOrder(uint32_t kind, uint64_t list_id, uint32_t& mode,
                                   uint32_t& flags);
    // The album's year text (null when it has none); false without a record.
    virtual bool FindAlbumYear(uint64_t album_id, const unsigned short*& year) { return false; }
    // The composer's name (null when it has none); false without a record.
    virtual bool FindComposerName(uint64_t composer_id, const unsigned short*& name) {
        return false;
    }
    // The track's tempo in beats per minute; false without a tempo record.
    virtual bool FindTrackTempo(uint64_t track_id, int32_t& bpm) { return false; }
    // The user's rating of a track; 0 when unrated.
    virtual int32_t GetTrackRating(uint64_t track_id) { return 0; }

    // ---- Loading by list kind.

    // ---- Playlist files.
    // The player's library option words (the "Db..." switches and the tag
    // normalisation flags of "SETTING__MLIBRARY"), handed on to the tag
    // readers; none without a player. Any thread.
    virtual void GetLibraryOptionWords(uint32_t& library_flags, uint32_t& norm_flags) {
        library_flags = 0;
        norm_flags = 0;
    }

    // ---- The folder scan and the source jobs.

    // ---- Removing songs and entries.
};

// The installed host (the default when none is); null restores the default.
IListsHost& ListsHost();
void SetListsHost(IListsHost* host);

}  // namespace ovix::mp
