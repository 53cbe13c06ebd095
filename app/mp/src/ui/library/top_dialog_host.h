// What the library browser's category dialogs (the top-level management and
// set-up dialogs with their sort choosers) ask of the player: the display and
// sort options they show and set, the lists they drop after a new order, the
// queue the songs category fills and the radio directories. The library and
// its source tasks they reach directly (ListsHost, source_tasks.h).
//
// The player installs its implementation when the dialogs are registered;
// tests install their own. Without one the dialogs open nothing.
//
// Threads: the main thread only, under the player's global lock. The host
// outlives every dialog opened while it is installed.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp {

// The player's options the dialogs read. The masks hold one bit per library
// category id ("UIGroupAArt", "GroupTileView", "GroupAllSongs").
struct STopDialogSettings {
    bool playlistUnique = false;  // "PlaylistUnique"
    uint32_t albumArtMask = 0;
    uint32_t tileViewMask = 0;
    uint32_t allSongsMask = 0;
    bool fileNamesAsTexts = false;  // "FNameAsMeta"
    int32_t sortAlbums = 0;         // "SortAlbums": 0, 2 or 5
    int32_t sortArtistAlbums = 0;   // "SortArtistAlbums": 0 or 1
    int32_t sortComposerAlbums = 0;
    int32_t sortSources = 0;     // "SortSources": 0 or 1
    std::string playlistFolder;  // where new playlists go ("idoc://KestrovPX/playlists")
    std::string dataFolder;      // the folder of the preset and station files
};

class ITopDialogHost {
public:
    virtual ~ITopDialogHost() = default;
    virtual STopDialogSettings Settings() = 0;
    // Each setter answers whether the option changed; a changed one is
    // marked for the settings row's save and refreshes what shows it.
    virtual bool SetPlaylistUnique(bool on) = 0;
    virtual bool SetGroupAlbumArt(int32_t category, bool on) = 0;
    virtual bool SetGroupTileView(int32_t category, bool on) = 0;
    virtual bool SetGroupAllSongs(int32_t category, bool on) = 0;
    // Folder lists show file names instead of the tags' texts.
    virtual bool SetFileNamesAsTexts(bool on) = 0;
    virtual void SetSortAlbums(int32_t mode) = 0;
    virtual void SetSortArtistAlbums(int32_t mode) = 0;
    virtual void SetSortComposerAlbums(int32_t mode) = 0;
    virtual void SetSortSources(int32_t mode) = 0;
    // The open lists of a library kind leave the player's cache: they are
    // built again, in the stored order, when next shown.
    virtual void ReleasePlayListsOfKind(int32_t kind) = 0;
    // Every song of the library joins the queue (emptied first, playback
    // stopped when the queue plays, with `clear_first`) under the queue's
    // own options; the confirmation toast follows. False when the queue or
    // the songs' list cannot be had: nothing changed.
    virtual bool EnqueueAllSongs(bool clear_first) = 0;
    // The two radio directories (0 Icecast, 1 Shoutcast): the name a row
    // shows, whether it is on, and the switch (true when it changed).
    virtual std::string RadioProviderName(int32_t index) = 0;
    virtual bool IsRadioProviderEnabled(int32_t index) = 0;
    virtual bool SetRadioProviderEnabled(int32_t index, bool on) = 0;
    // The browser's category of a library kind is listed anew with its counts.
    virtual void RefreshCategoryById(int32_t kind) = 0;
};

// Whether a category's bit is set in one of the masks.
inline bool HasKindBit(uint32_t mask, int32_t kind) {
    return kind >= 0 && kind < 32 && ((mask >> static_cast<uint32_t>(kind)) & 1u) != 0;
}

void SetTopDialogHost(ITopDialogHost* host);
ITopDialogHost* TopDialogHost();

}  // namespace ovix::mp
