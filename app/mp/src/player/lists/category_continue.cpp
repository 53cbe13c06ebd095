// Sequential play: past the end of the active list the player goes on with
// the neighbouring list of the category it was opened from (the next album
// of the artist, the next genre, year or composer), wrapping at both ends;
// inside the all-songs list grouped by album or artist it moves by groups.
// Main thread under the global lock.
#include <algorithm>
#include <string>
#include <vector>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "db/radio_stations.h"
#include "player/lists/lists_part.h"
#include "player/lists/radio_providers.h"
#include "player/ports/lists_ports.h"
#include "player/ports/player_hosts.h"
#include "player/state/list_play_values.h"
#include "player/state/settings_block.h"
#include "playlists/play_list.h"
#include "sfx/sound.h"
#include "tracks/track_text.h"
#include "util/tables/library_tables.h"

namespace ovix::mp {

namespace {

constexpr int32_t kCurrent = 0;
constexpr int32_t kNext = 1;

// The neighbour of `at` in a ring of `size`.
std::size_t Neighbour(std::size_t at, std::size_t size, int32_t direction) {
    if (direction == kNext) return (at + 1) % size;
    return (at + size - 1) % size;
}

// The ids of a category's items in the library's order.
std::vector<uint64_t> CategoryItems(CDb& db, int32_t kind) {
    std::vector<uint64_t> ids;
    const auto add = [&](const auto* records) {
        if (records == nullptr) return;
        for (const auto* record : *records) {
            if (record == nullptr) continue;
            if constexpr (requires { record->guid; }) {
                ids.push_back(record->guid);
            } else {
                ids.push_back(record->id);
            }
        }
    };
    switch (kind) {
        case kListGenre:
            add(db.GetGenres());
            break;
        case kListArtist:
            add(db.GetArtists());
            break;
        case kListYear:
            add(db.GetYears());
            break;
        case kListComposer:
            add(db.GetComposers());
            break;
        case kListRadio:
            add(db.LoadRadioStations());
            break;
        case kListPlaylistFile:
            add(db.GetExtPlaylists());
            break;
        case kListFolderTree:
            // The folders that hold tracks, in path order.
            if (const auto* folders = db.GetFolders(true)) {
                for (const CDb::SFolderEntry* entry : *folders)
                    if (entry != nullptr && entry->folder != nullptr)
                        ids.push_back(entry->folder->guid);
            }
            break;
        default:
            break;
    }
    return ids;
}

// The browser path down to a folder: one element per folder from its top
// folder on, each at its row among its parent's subfolders. False when the
// folder's parents reach no top.
bool FolderPath(CDb& db, uint64_t folder,
                std::vector<CPlayerState::BrowserPosition::SElement>& out) {
    std::vector<uint64_t> chain;
    if (!db.GetFolderAncestry(folder, chain)) return false;
    std::reverse(chain.begin(), chain.end());
    out.clear();
    uint64_t parent = 0;
    for (const uint64_t id : chain) {
        CPlayerState::BrowserPosition::SElement element;
        element.guid = static_cast<int64_t>(id);
        element.type = kListFolderTree;
        if (const auto* rows = db.GetSubfolders(parent)) {
            const auto at = std::find_if(rows->begin(), rows->end(), [id](const auto* row) {
                return row != nullptr && row->guid == id;
            });
            if (at != rows->end()) element.listPosition = static_cast<int32_t>(at - rows->begin());
        }
        out.push_back(element);
        parent = id;
    }
    return true;
}

// The albums of a category item (an artist, genre, year or composer).
std::vector<uint64_t> AlbumsOf(CDb& db, int32_t kind, uint64_t id) {
    std::vector<uint64_t> ids;
    const std::vector<CDb::SAlbumProto*>* albums = nullptr;
    if (kind == kListArtist || kind == kListComposer) {
        CDb::SArtistProto* item = kind == kListArtist ? db.FindArtist(id) : db.FindComposer(id);
        if (item != nullptr) albums = &item->albums;
    } else if (kind == kListGenre || kind == kListYear) {
        CDb::SCategoryProto* item = kind == kListGenre ? db.FindGenre(static_cast<uint32_t>(id))
                                                       : db.FindYear(static_cast<uint32_t>(id));
        if (item != nullptr) albums = &item->albums;
    }
    if (albums != nullptr) {
        for (const CDb::SAlbumProto* album : *albums) {
            if (album != nullptr) ids.push_back(album->guid);
        }
    }
    return ids;
}

// The group key of an entry in the all-songs list's grouping.
uint64_t GroupKey(const PLEntry* entry, uint32_t grouping) {
    if (entry == nullptr) return 0;
    if (grouping >= 4 && grouping <= 7) return entry->albumId;
    if (grouping == 2) return entry->artistId;
    return 0;
}

bool IsGroupedAllSongs(uint32_t grouping) {
    return grouping == 2 || (grouping >= 4 && grouping <= 7);
}

}  // namespace

uint64_t CPlayerLists::FindAdjacentItem(int32_t kind, uint64_t id, int32_t direction) {
    CDb* db = GetPlayerDatabase();
    if (db == nullptr) return 0;
    const std::vector<uint64_t> items = CategoryItems(*db, kind);
    const auto at = std::find(items.begin(), items.end(), id);
    if (items.empty() || at == items.end()) return 0;
    return items[Neighbour(static_cast<std::size_t>(at - items.begin()), items.size(), direction)];
}

bool CPlayerLists::CanContinueInCategory() {
    if (ActiveList() == nullptr) return false;
    switch (ActiveList()->type) {
        case kListAllSongs:
            return IsGroupedAllSongs(ActiveList()->sortMode);
        case kListRadio:
            // A directory's list (its provider in the low half of the id)
            // does not continue; a station's list does.
            return !radio::NamesProvider(ActiveList()->id);
        case kListPlaylistFile:
        case kListGenre:
        case kListArtist:
        case kListAlbum:
        case kListYear:
        case kListComposer:
            return true;
        case kListFolderTree: {
            CPlayerState::BrowserPosition position;
            return Ports().ParseBrowserPosition(position, ActiveList()->browserText.c_str()) &&
                   !position.path.empty();
        }
        default:
            return false;
    }
}

bool CPlayerLists::ContinueInCategory(int32_t direction, bool startAtLast, CPlayList** found) {
    if (!CanContinueInCategory()) return false;
    CPlayList& list = *ActiveList();

    if (list.type == kListAllSongs) {
        if (direction == kCurrent || found != nullptr) {
            PLPosition first;
            if (list.FirstPosition(first)) list.SetCurrentPos(first);
            if (found != nullptr) *found = &list;
            return true;
        }
        const uint32_t grouping = list.sortMode;
        PLPosition at = list.position;
        const uint64_t key = GroupKey(list.EntryAt(at), grouping);
        PLPosition walk = at;
        PLEntry* target = nullptr;
        if (direction == kNext) {
            while (list.NextPosition(walk, walk)) {
                PLEntry* entry = list.EntryAt(walk);
                if (entry != nullptr && GroupKey(entry, grouping) != key) {
                    target = entry;
                    break;
                }
            }
        } else {
            // Back over this group, then over the one before it.
            bool inPrevious = false;
            uint64_t previousKey = 0;
            while (list.PrevPosition(walk, walk)) {
                PLEntry* entry = list.EntryAt(walk);
                if (entry == nullptr) continue;
                const uint64_t here = GroupKey(entry, grouping);
                if (!inPrevious) {
                    if (here == key) continue;
                    inPrevious = true;
                    previousKey = here;
                } else if (here != previousKey) {
                    break;
                }
                target = entry;
            }
        }
        // The track change makes the found entry current and plays it.
        if (target != nullptr) return Ports().PlayEntry(target);
        if (direction != kNext ||
            (Ports().Settings().PbMode && Ports().Settings().PbModeType == kLoopList)) {
            PLPosition first;
            if (!list.FirstPosition(first)) return false;
            list.SetCurrentPos(first);
            return Ports().ChangeTrack(0, 0, nullptr);
        }
        return false;
    }

    if (list.type == kListRadio) {
        // The neighbouring station of the library's list (a ring), started
        // at once; the browser shows the radio category at that station.
        CDb* db = GetPlayerDatabase();
        if (db == nullptr) return false;
        const std::vector<uint64_t> stations = CategoryItems(*db, kListRadio);
        const uint64_t nextId =
            direction == kCurrent ? list.id : FindAdjacentItem(kListRadio, list.id, direction);
        const auto row = std::find(stations.begin(), stations.end(), nextId);
        if (nextId == 0 || row == stations.end()) return false;
        if (found != nullptr) {
            *found = FindPlayList(kListRadio, nextId);
            return *found != nullptr;
        }
        if (!Ports().InterfaceSuspended()) {
            CPlayerState::BrowserPosition position;
            position.top = static_cast<int32_t>(util::ListKindToBrowseCategory(kListRadio));
            CPlayerState::BrowserPosition::SElement element;
            element.guid = static_cast<int64_t>(nextId);
            element.type = kListRadio;
            element.listPosition = static_cast<int32_t>(row - stations.begin());
            position.path.push_back(element);
            std::string text;
            Ports().FormatBrowserPosition(position, text);
            Ports().ShowListByRef(text.c_str());
        }
        return PlayRadioStation(nextId, nullptr);
    }

    CPlayerState::BrowserPosition position;
    if (!Ports().ParseBrowserPosition(position, list.browserText.c_str()) || position.path.empty())
        return false;
    CDb* db = GetPlayerDatabase();
    if (db == nullptr) return false;
    const auto topKind = static_cast<int32_t>(util::BrowseCategoryToListKind(
        static_cast<uint32_t>(position.top < 0 ? CPlayerState::kCategoryCount : position.top)));
    const auto listKind = static_cast<int32_t>(list.type);

    int32_t nextKind = listKind;
    uint64_t nextId = 0;
    CPlayerState::BrowserPosition::SElement first = position.path.front();
    if (direction == kCurrent) {
        nextId = list.id;
    } else if (topKind == listKind && (listKind == kListGenre || listKind == kListArtist ||
                                       listKind == kListYear || listKind == kListComposer)) {
        if (CategoryItems(*db, listKind).size() < 2) return false;
        nextId = FindAdjacentItem(listKind, list.id, direction);
        first.guid = static_cast<int64_t>(nextId);
    } else if (listKind == kListAlbum && (topKind == kListGenre || topKind == kListArtist ||
                                          topKind == kListYear || topKind == kListComposer)) {
        // The neighbouring album of the item, else the first (or last) album
        // of the neighbouring item that has albums.
        uint64_t item = static_cast<uint64_t>(first.guid);
        std::vector<uint64_t> albums = AlbumsOf(*db, topKind, item);
        auto at = std::find(albums.begin(), albums.end(), list.id);
        if (at == albums.end()) return false;
        const bool forwards = direction == kNext;
        if (forwards ? at + 1 != albums.end() : at != albums.begin()) {
            nextId = forwards ? *(at + 1) : *(at - 1);
        } else {
            const std::size_t itemCount = CategoryItems(*db, topKind).size();
            for (std::size_t step = 0; step < itemCount && nextId == 0; ++step) {
                item = FindAdjacentItem(topKind, item, direction);
                if (item == 0) break;
                albums = AlbumsOf(*db, topKind, item);
                if (!albums.empty()) nextId = forwards ? albums.front() : albums.back();
            }
            first.guid = static_cast<int64_t>(item);
        }
    } else if (listKind == kListPlaylistFile) {
        // The neighbouring playlist file of the library's (a ring; one file
        // is its own neighbour). A path of the list alone names the new one.
        if (CategoryItems(*db, kListPlaylistFile).empty()) return false;
        nextId = FindAdjacentItem(kListPlaylistFile, list.id, direction);
        if (position.path.size() == 1) {
            first.guid = static_cast<int64_t>(nextId);
            first.type = kListPlaylistFile;
        }
    } else if (listKind == kListFolderTree) {
        // The neighbouring folder of those holding tracks (a ring); the path
        // leads down to it through its own parents, which under another
        // parent are not the current folder's.
        if (CategoryItems(*db, kListFolderTree).size() < 2) return false;
        nextId = FindAdjacentItem(kListFolderTree, list.id, direction);
        std::vector<CPlayerState::BrowserPosition::SElement> path;
        if (nextId == 0 || !FolderPath(*db, nextId, path) || path.empty()) return false;
        position.path = std::move(path);
        first = position.path.front();
    } else {
        return false;
    }
    if (nextId == 0) return false;

    CPlayList* next = FindOrLoadPlayList(nextKind, nextId, nullptr);
    if (next == nullptr) return false;
    if (found != nullptr) {
        *found = next;
        return true;
    }
    position.path.front() = first;
    if (position.path.size() > 1) {
        position.path.back().guid = static_cast<int64_t>(next->id);
        position.path.back().type = static_cast<int32_t>(next->type);
    }
    Ports().FormatBrowserPosition(position, next->browserText);
    PLPosition start;
    if (startAtLast ? next->LastPosition(start) : next->FirstPosition(start))
        next->SetCurrentPos(start);
    return OpenContinuedList(next, false);
}

bool CPlayerLists::OpenContinuedList(CPlayList* list, bool openResume) {
    if (list == nullptr) return false;
    const bool wasPlaying = Ports().IsPlaying();
    ActivatePlayList(list, true, true);
    if (!Ports().InterfaceSuspended()) Ports().ShowListByRef(list->browserText.c_str());
    if (openResume && !list->resumeText.empty()) {
        const std::string reference = list->resumeText;
        OpenPlayListByRef(reference.c_str(), true);
    }
    if (wasPlaying) Ports().Play(0);
    return true;
}

uint64_t CPlayerLists::GetCurrentAlbumKey() {
    if (Ports().CurrentEntry() != nullptr) return Ports().CurrentEntry()->albumId;
    // Without an entry the album is told apart as the scan tells it: by the
    // sound's folder under "DbAFolder", by its album artist under
    // "DbAPerformer".
    util::STrackText& texts = Ports().TrackTextRecord();
    if ((LibraryFlags() & util::kLibFolder) != 0) {
        sfx::ISound* sound = Ports().GetCurrentSoundSlot();
        const char* name = sound != nullptr ? sound->GetName() : nullptr;
        if (name != nullptr) {
            const std::string source = name;
            const std::size_t cut = source.find_last_of('/');
            texts.text[util::kTagLocation] =
                util::WideFromUtf8(cut == std::string::npos ? "" : source.substr(0, cut).c_str());
        }
    }
    if ((LibraryFlags() & util::kLibPerformer) != 0)
        texts.text[util::kTagPerformer] = texts.text[util::kTagAlbumArtist];
    util::STrackIds ids;
    util::ComputeTrackIds(&texts, &ids);
    return ids.album;
}

uint64_t CPlayerLists::GetCurrentArtistKey() {
    if (Ports().CurrentEntry() != nullptr) return Ports().CurrentEntry()->artistId;
    util::STrackIds ids;
    util::ComputeTrackIds(&Ports().TrackTextRecord(), &ids);
    return ids.artist;
}

}  // namespace ovix::mp
