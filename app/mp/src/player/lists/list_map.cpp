// The player's map of open play lists: every list that is shown or played is
// built here by kind and id, registered under its key and found again there;
// releasing a list always frees it, so other holders keep keys or reference
// pointers that the release clears. Main thread only.
#include <new>
#include <string>
#include <vector>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "db/library_search.h"
#include "fs/source_paths.h"
#include "online/install.h"
#include "player/core/event_bus.h"
#include "player/lists/lists_part.h"
#include "player/lists/lists_part_data.h"
#include "player/lists/radio_providers.h"
#include "player/ports/lists_ports.h"
#include "player/ports/player_hosts.h"
#include "playlists/play_list.h"
#include "playlists/playlist_reader.h"
#include "services/global_services.h"
#include "tracks/playlist_record.h"

namespace ovix::mp {

namespace {

// The list of a radio directory the id names, or null when it names none or
// the directory is still loading (its download is started then).
CPlayList* OpenRadioDirectoryList(uint64_t id) {
    CRadioDirectory* table = online::GetRadioDirectory();
    return table != nullptr ? radio::GetProviderPlayList(*table, id, 0) : nullptr;
}

// Empty lists of these kinds stand for something the player fills itself.
bool IsUnloadedKind(uint32_t kind) {
    return kind == 15 || kind == 17 || kind == 20 || kind == 22 || kind == 23;
}

}  // namespace

CPlayList* CPlayerLists::FindPlayListByKey(uint64_t key) { return Lists().FindOpenList(key); }

CPlayList* CPlayerLists::FindPlayList(int32_t kind, uint64_t id) {
    return FindPlayListByKey(CPlayList::MakeKey(static_cast<uint32_t>(kind), id));
}

bool CPlayerLists::RegisterPlayList(CPlayList* list) { return Lists().RegisterOpenList(list); }

CPlayList* CPlayerLists::OpenPlayList(int32_t kind, uint64_t id, bool registerList,
                                      CPlayList* existing) {
    CPlayList* list = existing;
    if (list == nullptr) {
        list = new (std::nothrow) CPlayList();
        if (list == nullptr) return nullptr;
    }
    list->Clear();
    list->id = id;

    const auto listKind = static_cast<uint32_t>(kind);
    bool loaded = false;
    if (listKind >= 2 && listKind <= 26 && !IsUnloadedKind(listKind)) {
        switch (listKind) {
            case kListPlaylistFile:
                loaded = OpenPlaylistFile(id, list, registerList);
                list->unique = Ports().RowValues().PlaylistUnique ? 1 : 0;
                break;
            case kListQueue:
                list->type = kListQueue;
                list->BuildTitle();
                list->dynamicQueue = Ports().RowValues().QueueDynamic ? 1 : 0;
                list->unique = Ports().RowValues().QueueUnique ? 1 : 0;
                list->randomInsert = Ports().RowValues().QueueRandom ? 1 : 0;
                loaded = true;
                break;
            case kListRadio:
                if (CPlayList* directory = OpenRadioDirectoryList(id)) {
                    if (existing == nullptr) {
                        ReleasePlayList(list, nullptr);
                        list = directory;
                    } else {
                        list->AppendList(directory, true);
                        ReleasePlayList(directory, nullptr);
                    }
                    loaded = true;
                } else if (radio::NamesProvider(id)) {
                    // Loading: the directory shows its list when it has come.
                    loaded = false;
                } else {
                    list->type = kListRadio;
                    list->BuildTitle();
                    loaded = true;
                }
                break;
            case kListYear:
                loaded = OpenYearList(*list, id);
                break;
            case kListAssembled:
                loaded = OpenSearchResultList(*list);
                break;
            case kListTitled:
                list->type = kListTitled;
                list->BuildTitle();
                loaded = true;
                break;
            default:
                loaded = list->LoadFromLibrary(listKind, id, 0);
                break;
        }
    }
    if (list->key == 0) list->key = CPlayList::MakeKey(listKind, id);

    if (loaded) {
        if (!registerList || RegisterPlayList(list)) {
            // Registered, the list's later files can go to the frames.
            list->DescribeLaterOrNow();
            return list;
        }
        // Another list holds the key: the map keeps the first one. A list
        // the caller keeps has every file read.
        if (existing == nullptr)
            ReleasePlayList(list, nullptr);
        else
            list->DescribeLaterOrNow();
        return nullptr;
    }
    if (existing == nullptr) ReleasePlayList(list, nullptr);
    return nullptr;
}

// The albums of a year, each appended from its open list (sharing its
// entries) or from a list opened for the moment and copied.
bool CPlayerLists::OpenYearList(CPlayList& list, uint64_t id) {
    CDb* db = GetPlayerDatabase();
    CDb::SCategoryProto* year = db != nullptr ? db->FindYear(static_cast<uint32_t>(id)) : nullptr;
    if (year == nullptr) return false;
    // The album list may be released while we walk: keep the ids first.
    std::vector<uint64_t> albums;
    albums.reserve(year->albums.size());
    for (const CDb::SAlbumProto* album : year->albums) {
        if (album != nullptr) albums.push_back(album->guid);
    }
    for (uint64_t albumId : albums) {
        if (CPlayList* open = FindPlayList(kListAlbum, albumId)) {
            list.AppendList(open, false);
            continue;
        }
        CPlayList* album = OpenPlayList(kListAlbum, albumId, true, nullptr);
        if (album == nullptr) continue;
        list.AppendList(album, true);
        ReleasePlayList(album, nullptr);
    }
    list.type = kListYear;
    list.id = id;
    list.Finalize();
    return true;
}

// The library's search results as far as the all-songs list holds them.
bool CPlayerLists::OpenSearchResultList(CPlayList& list) {
    if (!FillSearchResultList(list)) return false;
    list.type = kListAssembled;
    list.Finalize();
    return true;
}

bool CPlayerLists::FillSearchResultList(CPlayList& list) {
    const auto [songsKind, songsId] = GetFixedList(kListAllSongs);
    CPlayList* songs = FindPlayList(static_cast<int32_t>(songsKind), songsId);
    const bool wasOpen = songs != nullptr;
    if (!wasOpen) songs = OpenPlayList(static_cast<int32_t>(songsKind), songsId, true, nullptr);
    if (songs == nullptr) return false;
    // The entry that plays stays where it is; the others make way for the
    // results, which stand before and after it in the search's order.
    PLEntry* const keep = list.current;
    std::vector<PLEntry*> others;
    for (PLGroup* group : list.groups)
        for (PLEntry* entry : group->entries)
            if (entry != keep) others.push_back(entry);
    for (PLEntry* entry : others) list.RemoveEntry(entry);
    PLPosition keepAt;
    const bool kept = keep != nullptr && list.FindEntryPos(keepAt, keep->id);
    bool passedKeep = !kept;
    PLPosition before;
    bool haveBefore = false;
    if (CDb* db = GetPlayerDatabase()) {
        for (const SSearchTrack& found : db->GetSearchState().tracks) {
            if (found.track == nullptr) continue;
            if (kept && found.track->guid == keep->id) {
                passedKeep = true;
                continue;
            }
            PLPosition at;
            if (!songs->FindEntryPos(at, found.track->guid)) continue;
            PLEntry* entry = songs->EntryAt(at);
            if (entry == nullptr) continue;
            if (passedKeep) {
                list.AddEntry(entry, !wasOpen);
            } else if (!haveBefore) {
                before = keepAt;
                haveBefore = list.InsertEntry(false, before, entry, !wasOpen);
            } else {
                list.InsertEntry(true, before, entry, !wasOpen);
            }
        }
    }
    if (!wasOpen) ReleasePlayList(songs, nullptr);
    return true;
}

void CPlayerLists::ReleasePlayList(CPlayList* list,
                                   const CPlayerState::OpenListMap::iterator* position) {
    if (list == nullptr) return;
    // Playback leaves the list first: its progress is saved and the sound stops.
    if (list == ActiveList()) ActivatePlayList(nullptr, false, false);
    Lists().DropOpenList(list, position);
}

void CPlayerLists::ReleaseOpenListsExcept(const std::set<uint64_t>* keepKeys) {
    // By keys: each release takes its list out of the map.
    uint64_t key = 0;
    CPlayList* list = nullptr;
    for (bool first = true; Lists().NextOpenList(key, list, first); first = false) {
        if (keepKeys != nullptr && keepKeys->count(key) != 0) continue;
        ReleasePlayList(list, nullptr);
    }
}

void CPlayerLists::ReleasePlayListsExcept(CPlayList* keep) {
    std::set<uint64_t> keys;
    if (keep != nullptr) keys.insert(keep->key);
    if (ActiveList() != nullptr &&
        (ActiveList()->type == kListRadio || ActiveList()->type == kListTitled ||
         ActiveList()->type == kListAssembled)) {
        keys.insert(ActiveList()->key);
    }
    ReleaseOpenListsExcept(&keys);
}

void CPlayerLists::ReleaseOtherPlayLists(CPlayList* keep) { ReleasePlayListsExcept(keep); }

void CPlayerLists::ReleasePlayListsOfKind(int32_t kind) {
    std::vector<CPlayList*> found;
    for (const auto& [key, list] : Lists().OpenLists()) {
        if (list != nullptr && list->type == static_cast<uint32_t>(kind)) found.push_back(list);
    }
    for (CPlayList* list : found) ReleasePlayList(list, nullptr);
}

bool CPlayerLists::OpenPlaylistFile(uint64_t id, CPlayList* list, bool keep_marks) {
    return ReadPlaylistFile(id, list, keep_marks ? kReadKeepingMarks : kReadWhole);
}

bool CPlayerLists::CountPlaylistFile(uint64_t id, int32_t& count) {
    // A count starts no network service: a list on a media server counts
    // while the control point runs, and else keeps its stored count.
    const util::CNoNetServiceStart counting;
    CPlayList scratch;
    if (!ReadPlaylistFile(id, &scratch, kReadCount)) return false;
    count = static_cast<int32_t>(scratch.GetEntryCount());
    return true;
}

bool CPlayerLists::ReadPlaylistFile(uint64_t id, CPlayList* list, EPlaylistRead read) {
    if (list == nullptr) return false;
    CDb* db = GetPlayerDatabase();
    std::string path;
    if (db == nullptr || !db->GetExtPlaylistPath(id, path) || path.empty()) return false;
    fs::NormalizePlaylistPath(path);

    CPlaylistFile file;
    const std::string name = FileNameOfPath(path);
    file.folder = FolderOfPath(path);
    const bool opened = file.Open(path, name, nullptr);
    // An empty playlist file still is the user's list: it opens without entries.
    if (!opened && !(IsPlaylistFileKind(file.kind) && oxa::fs::file_exists(path.c_str())))
        return false;
    // The kind first: the fill sorts by it, and a playlist keeps its file's
    // order (unless the user chose a sort for it).
    list->type = kListPlaylistFile;
    list->id = id;
    if (opened && read == kReadCount) {
        // The count alone: the entries' tags are not read.
        list->CountPlaylistFileEntries(file);
        return true;
    }
    if (opened) list->LoadPlaylistFile(file, read == kReadKeepingMarks);
    list->fileKind = static_cast<uint32_t>(file.kind);
    list->filePath = path;
    list->BuildTitle();
    return true;
}

}  // namespace ovix::mp
