// The library as the generative service reads it for a play queue, and its
// reply made the queue.
//
// Threads: the main thread (the library caches and the play-list map).
#include <json/json.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "player/lists/lists_part.h"
#include "player/ports/lists_ports.h"
#include "player/ports/player_hosts.h"
#include "playlists/list_kinds.h"
#include "playlists/list_loaders.h"
#include "playlists/play_list.h"
#include "util/tables/library_tables.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// Describes the library's songs as JSON under small running numbers, and turns a reply made of
// such numbers into the play queue. BuildLibraryJson fills the map from number to real track id,
// and ApplyGeneratedQueue needs that same map to translate back. The queue is then refreshed
// through SelectPlayList without being started.
std::string Utf8Of(const oxa::strings::ow_string<unsigned short>& text) {
    std::string out;
    if (!text.empty()) util::Utf16ToUtf8(out, text.data(), text.size());
    return out;
}

// An empty text leaves its key out altogether, so the reader sees no blank fields.
void AddKnown(Json::Value& entry, const char* key, const std::string& text) {
    if (!text.empty()) entry[key] = text;
}

// The year of an album date ("1987", "1987-05-01"): its first four digits.
std::string YearOf(const std::string& date) {
    if (date.size() < 4) return {};
    // "1987-05-01" gives "1987", while "May 1987" gives an empty text, which AddKnown then leaves
    // out.
    for (size_t i = 0; i < 4; ++i)
        if (date[i] < '0' || date[i] > '9') return {};
    return date.substr(0, 4);
}

// A reply's number as a track number or id; false for what no 64-bit
// number holds.
bool IdOfNumber(const Json::Value& value, uint64_t& out) {
    // jsoncpp accepts non-negative signed integers and whole doubles here as well, so the signed
    // test below is left with negatives, which wrap: -1 becomes 18446744073709551615.
    if (value.isUInt64()) {
        out = value.asUInt64();
        return true;
    }
    if (value.isInt64()) {
        out = static_cast<uint64_t>(value.asInt64());
        return true;
    }
    if (!value.isDouble()) return false;
    const double d = value.asDouble();
    // Converting a double outside the 64-bit range is undefined, so NaN, negatives and 2^64
    // upwards are refused first. A fraction is cut off: 7.9 becomes 7.
    if (!std::isfinite(d) || d < 0.0 || d >= 18446744073709551616.0) return false;
    out = static_cast<uint64_t>(d);
    return true;
}

}  // namespace

bool CPlayerLists::BuildLibraryJson(Json::Value& library, Json::Value& replyTemplate,
                                    CPlayerState::TrackIdMap& idMap) {
    // The outputs are reset before the first possible failure, so a false result never leaves an
    // earlier call's data in them.
    library = Json::Value(Json::objectValue);
    replyTemplate = Json::Value(Json::objectValue);
    idMap.clear();
    CDb* db = GetPlayerDatabase();
    if (db == nullptr) return false;
    // Set only when the list is opened here; a list that was already open is not released at the
    // end.
    CPlayList* opened = nullptr;
    CPlayList* list = FindPlayList(kListAllSongsHidden, kAllSongsListId);
    if (list == nullptr)
        list = opened = OpenPlayList(kListAllSongsHidden, kAllSongsListId, false, nullptr);
    if (list == nullptr) return false;
    Json::Value& tracks = library["tracks"] = Json::Value(Json::arrayValue);
    Json::Value& ids = replyTemplate["track_ids"] = Json::Value(Json::arrayValue);
    uint32_t number = 0;
    for (PLGroup* group : list->groups) {
        for (PLEntry* entry : group->entries) {
            // Skipped entries use up no number: ids 50, 0 and 70 yield the map 1 to 50 and 2 to
            // 70.
            if (entry == nullptr || entry->id == 0) continue;
            ++number;
            Json::Value track(Json::objectValue);
            track["id"] = number;
            AddKnown(track, "title", util::ToUtf8(entry->titleText));
            AddKnown(track, "album", util::ToUtf8(entry->album));
            AddKnown(track, "artist", util::ToUtf8(entry->artist));
            if (const CDb::SCategoryProto* genre = db->FindGenre(entry->genre))
                AddKnown(track, "genre", Utf8Of(genre->name));
            if (const CDb::SArtistProto* composer = db->FindComposer(entry->composerId))
                AddKnown(track, "composer", Utf8Of(composer->name));
            // Year and album artist both come from the album's record, so a track without one gets
            // neither.
            if (const CDb::SAlbumProto* album = db->FindAlbum(entry->albumId)) {
                AddKnown(track, "year", YearOf(Utf8Of(album->date)));
                if (const CDb::SArtistProto* artist = db->FindArtist(album->artist))
                    AddKnown(track, "album_artist", Utf8Of(artist->name));
            }
            tracks.append(track);
            ids.append(number);
            idMap[number] = entry->id;
        }
    }
    if (opened != nullptr) ReleasePlayList(opened, nullptr);
    return true;
}

bool CPlayerLists::ApplyGeneratedQueue(const Json::Value& reply,
                                       const CPlayerState::TrackIdMap& idMap) {
    if (!reply.isObject() || !reply.isMember("track_ids")) return false;
    const Json::Value& numbers = reply["track_ids"];
    // A "track_ids" that is no array counts as handled and leaves the queue untouched.
    if (!numbers.isArray()) return true;
    CPlayList* queue = FindQueuePlayList(kQueueListId, true);
    if (queue == nullptr) return false;
    // Cleared before the numbers are read, so an empty or unusable array leaves an empty queue and
    // still returns true.
    Ports().ClearPlayList(kListQueue, kQueueListId);
    std::vector<SSongIdRecord> records;
    for (const Json::Value& value : numbers) {
        uint64_t id = 0;
        if (!value.isNumeric() || !IdOfNumber(value, id)) continue;
        // The map's keys have 32 bits. Without this test 4294967298 would be cut to 2 and pick
        // that track. A number the map lacks is kept as a track id itself: with 2 mapped to 70,
        // the reply [2, 900, "x"] queues 70 and 900.
        if (id <= UINT32_MAX) {
            const auto mapped = idMap.find(static_cast<uint32_t>(id));
            if (mapped != idMap.end()) id = mapped->second;
        }
        records.push_back({id, nullptr});
    }
    if (!records.empty() && queue->AddSongIds(records)) {
        // Titles and index are renewed before SelectPlayList, which announces the changed queue;
        // its last argument, false, keeps playback from starting.
        queue->UpdateEntryTitles();
        queue->RebuildIndex();
        SelectPlayList(queue, true, false);
    }
    return true;
}

void CPlayerLists::ShowPlayList(int32_t listKind, int32_t id, bool flag) {
    (void)id;
    (void)flag;
    if (!Ports().HasBrowserLayer()) return;
    const auto category =
        static_cast<int32_t>(util::ListKindToBrowseCategory(static_cast<uint32_t>(listKind)));
    // The category was cast from an unsigned value, so a huge one turns negative and the lower
    // bound catches it.
    if (category < 0 || category >= CPlayerState::kCategoryCount) return;
    Ports().NavigateBrowser(category);
}

}  // namespace ovix::mp
