// The kinds of play list, shared by the lists, the player and its rules.
#pragma once

#include <cstdint>

namespace ovix::mp {

// The list kinds.
enum EListKind : uint32_t {
    kListPlaylistFile = 2,
    kListGenre = 3,
    kListArtist = 4,
    kListAlbum = 5,
    kListAllSongs = 6,
    kListQueue = 7,
    kListRadio = 8,
    kListFolderTree = 9,
    kListSource = 10,
    kListRating = 11,
    kListYear = 12,
    kListComposer = 13,
    kListTempo = 14,
    kListFolder = 16,
    kListRecentlyAdded = 18,
    kListRecentlyPlayed = 19,
    kListAssembled = 21,
    kListRenderer = 23,  // the player's own media renderer fills it
    kListAllSongsHidden = 24,
    kListTitled = 25,
    kListMostPlayed = 26,
};

// The all-songs list's id among the lists of its kind.
inline constexpr uint64_t kAllSongsListId = 5;
// The play queue's id among the lists of its kind.
inline constexpr uint64_t kQueueListId = 6;

}  // namespace ovix::mp
