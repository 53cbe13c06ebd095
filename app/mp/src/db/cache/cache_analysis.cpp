// The caches of analysis results (normalisation values and tempo), shared by
// every thread under their own locks, and the play-statistics caches of the
// main thread.
//
// An analysis cache counts as read only once its table was read; a setter
// reads it first, so a value stored before the first look-up never hides the
// other stored ones. Look-ups answer copies: the analysis worker may change
// or remove a record right after.
#include <algorithm>
#include <string_view>

#include "db/cache/cache_state.h"
#include "oxalib/fstring.h"

namespace ovix::mp {

namespace {

// Serves per-track values from maps in SLibraryCaches that are filled from the database on first
// use. The analysis half marks a filled map with a flag, while the statistics half takes a
// non-empty map as filled. Tempo look-ups and range queries go through LoadBpm, which hands out a
// view together with the held lock; counts per range are remembered under a second lock, which is
// taken after bpmLock wherever both are held. Each statistics cache pairs a map that owns the
// records with an ordered list of raw pointers into it, and shared templates keep the two in step.
constexpr const char* kRmsKey = "IsRMS";

// The RMS flag of a data text: items end at ';', a zero byte or the end; an
// item's key ends at its first ':', its value at the next ':' or the item's
// end.
bool ReadRmsFlag(std::string_view data) {
    bool rms = false;
    // Whatever follows a zero byte is ignored, even if it holds further items.
    data = data.substr(0, data.find('\0'));
    while (!data.empty()) {
        const std::size_t end = data.find(';');
        const std::string_view item = data.substr(0, end);
        data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
        const std::size_t colon = item.find(':');
        // Without a colon the whole item is the key, so a bare "IsRMS" matches as well and passes
        // an empty value on.
        if (item.substr(0, colon) != kRmsKey) continue;
        std::string value;
        if (colon != std::string_view::npos) {
            const std::string_view rest = item.substr(colon + 1);
            value = rest.substr(0, rest.find(':'));
        }
        // A later item with the same key overrides an earlier one. In "A:1;IsRMS:1:x" the first
        // item is skipped and the second yields the value "1", as the part after its second colon
        // is dropped.
        rms = oxa::strings::to_bool(value.c_str());
    }
    return rms;
}

// The range {minimum, maximum} of a range key.
struct SBpmRange {
    std::int32_t minimum;
    std::int32_t maximum;
    // The low half is the minimum and the high half the maximum: 601295421560 is 140 * 2^32 + 120
    // and gives 120 to 140. The key is made unsigned before the shift so that a negative key
    // brings no sign bits down, and a low half of all ones becomes the minimum -1.
    explicit SBpmRange(std::int64_t key)
        : minimum(static_cast<std::int32_t>(static_cast<std::uint64_t>(key) & 0xFFFFFFFF)),
          maximum(static_cast<std::int32_t>(static_cast<std::uint64_t>(key) >> 32)) {}
    // A minimum of -1, or a maximum below the minimum, takes every tempo.
    bool TakesAll() const { return minimum == -1 || maximum < minimum; }
    // Both ends belong to the range: 120 to 140 holds 120 and 140 but not 141, while 120 to 100 is
    // reversed and holds every tempo.
    bool Holds(std::int32_t bpm) const { return TakesAll() || (minimum <= bpm && bpm <= maximum); }
};

}  // namespace

// ---- normalisation values ----------------------------------------------------------

namespace {

// Reads plist_music_dsp into the cache unless it was read; the caller holds
// the cache's lock. A failed read leaves it unread for the next call.
void ReadDspTable(sql::IDevice* device, bool& read,
                  std::unordered_map<std::uint64_t, CDb::SDSPProto>& dsp) {
    // A flag is tested and not the map's emptiness, so a table without rows is queried once and
    // not at every look-up.
    if (read) return;
    read = cache::ForEachRow(
        device, "SELECT guid, ngain, dc_off, data FROM plist_music_dsp",
        [&dsp](const sql::Row& row) {
            CDb::SDSPProto proto;
            proto.gain = row[1].AsFloat();
            proto.dcOffset = row[2].AsFloat();
            proto.isRms = ReadRmsFlag(std::string_view(row[3].GetText(), row[3].GetLength()));
            // Assigning through the index lets a row replace a record already cached under the
            // same id.
            dsp[static_cast<std::uint64_t>(row[0].AsInt64())] = proto;
        });
}

}  // namespace

std::optional<CDb::SDSPProto> CDb::FindDSPProto(std::uint64_t track_id) {
    SLibraryCaches& c = *caches_;
    // The lock stays held through the table read, so a second thread waits for the filled map and
    // does not run the query again.
    std::lock_guard<std::mutex> guard(c.dspLock);
    ReadDspTable(GetConnection(), c.dspRead, c.dsp);
    auto found = c.dsp.find(track_id);
    if (found == c.dsp.end()) return std::nullopt;
    return found->second;
}

// Changes the cache alone; writing the value to the table is not done here.
void CDb::SetDSPProto(std::uint64_t track_id, const SDSPProto& proto) {
    SLibraryCaches& c = *caches_;
    std::lock_guard<std::mutex> guard(c.dspLock);
    ReadDspTable(GetConnection(), c.dspRead, c.dsp);
    c.dsp[track_id] = proto;
}

void CDb::RemoveDSPProto(std::uint64_t track_id) {
    SLibraryCaches& c = *caches_;
    std::lock_guard<std::mutex> guard(c.dspLock);
    // Erases without reading the table first. While the cache is unread there may be nothing to
    // erase, and the next look-up takes whatever the table holds by then.
    c.dsp.erase(track_id);
}

void CDb::ClearDSPProtos() {
    SLibraryCaches& c = *caches_;
    std::lock_guard<std::mutex> guard(c.dspLock);
    c.dsp.clear();
    // The flag has to fall together with the records: if it stayed set, every later look-up would
    // find an empty map and never query the table again.
    c.dspRead = false;
}

// ---- tempo -------------------------------------------------------------------------

namespace {

// The tempo counterpart of ReadDspTable: the caller holds bpmLock, and the flag is set from the
// result of the query.
void ReadBpmTable(sql::IDevice* device, bool& read, CDb::BpmView::Map& bpm) {
    if (read) return;
    read = cache::ForEachRow(
        device, "SELECT guid, bpm FROM plist_music_bpm", [&bpm](const sql::Row& row) {
            bpm[static_cast<std::uint64_t>(row[0].AsInt64())] = CDb::SBPMProto{row[1].AsInt32()};
        });
}

}  // namespace

CDb::BpmView CDb::LoadBpm() {
    SLibraryCaches& c = *caches_;
    std::unique_lock<std::mutex> lock(c.bpmLock);
    ReadBpmTable(GetConnection(), c.bpmRead, c.bpm);
    // The lock moves into the view with the map it protects. A thread must let go of its view
    // before it calls another tempo method here, because std::mutex cannot be locked twice by one
    // thread.
    return BpmView(std::move(lock), c.bpm);
}

std::optional<CDb::SBPMProto> CDb::FindTrackBpm(std::uint64_t track_id) {
    const BpmView view = LoadBpm();
    auto found = view.Records().find(track_id);
    if (found == view.Records().end()) return std::nullopt;
    // The record is copied into the result before the view goes out of scope, so the copy is made
    // under the lock.
    return found->second;
}

// Counts by a full pass over the records and remembers the result under the packed range key, so
// asking again for an unchanged cache costs one look-up.
std::uint32_t CDb::CountTracksInBpmRange(std::int64_t range) {
    SLibraryCaches& c = *caches_;
    const SBpmRange wanted(range);
    std::uint32_t count = 0;
    {
        const BpmView view = LoadBpm();
        // A minimum of -1 needs neither the pass nor the memo, as the map's size is the answer. A
        // reversed range also takes every tempo but goes the long way through Holds.
        if (wanted.minimum == -1) return static_cast<std::uint32_t>(view.Records().size());
        {
            // Taken while the view is alive, thus in the order bpmLock, then bpmCountLock, which
            // the setters follow too. Taking them the other way round in one place could deadlock.
            std::lock_guard<std::mutex> memo(c.bpmCountLock);
            auto found = c.bpmCounts.find(range);
            if (found != c.bpmCounts.end()) return found->second;
        }
        for (const auto& entry : view.Records())
            if (wanted.Holds(entry.second.bpm)) ++count;
    }
    std::lock_guard<std::mutex> memo(c.bpmCountLock);
    c.bpmCounts[range] = count;
    return count;
}

// Replaces the content of `out` with the ids in the range and returns their number. It applies the
// same Holds test as the count but keeps no memo.
std::uint32_t CDb::GetTracksInBpmRange(std::vector<std::uint64_t>& out, std::int64_t range) {
    out.clear();
    const SBpmRange wanted(range);
    const BpmView view = LoadBpm();
    for (const auto& entry : view.Records())
        if (wanted.Holds(entry.second.bpm)) out.push_back(entry.first);
    return static_cast<std::uint32_t>(out.size());
}

void CDb::SetTrackBpm(std::uint64_t track_id, std::int32_t bpm) {
    SLibraryCaches& c = *caches_;
    std::lock_guard<std::mutex> guard(c.bpmLock);
    ReadBpmTable(GetConnection(), c.bpmRead, c.bpm);
    c.bpm[track_id].bpm = bpm;
    std::lock_guard<std::mutex> memo(c.bpmCountLock);
    // One changed tempo can move a track into or out of any remembered range: going from 118 to
    // 125 alters the count for 120 to 140. All counts are therefore dropped, not just one.
    c.bpmCounts.clear();
}

void CDb::RemoveTrackBpm(std::uint64_t track_id) {
    SLibraryCaches& c = *caches_;
    std::lock_guard<std::mutex> guard(c.bpmLock);
    // When nothing was erased the records are unchanged and the remembered counts still hold.
    if (c.bpm.erase(track_id) == 0) return;
    std::lock_guard<std::mutex> memo(c.bpmCountLock);
    c.bpmCounts.clear();
}

void CDb::ClearBpmCache() {
    SLibraryCaches& c = *caches_;
    std::lock_guard<std::mutex> guard(c.bpmLock);
    c.bpm.clear();
    c.bpmRead = false;
    std::lock_guard<std::mutex> memo(c.bpmCountLock);
    c.bpmCounts.clear();
}

// ---- play statistics ---------------------------------------------------------------

namespace {

// Fills an empty play-statistics cache from its table, then sorts its list
// stably by `key`, greater first.
template <class T, class Fill, class Key>
void LoadStatistics(sql::IDevice* device, const char* query, CDb::RecordMap<T>& map,
                    RecordList<T>& list, Fill fill, Key key) {
    // A non-empty map counts as loaded, so an empty table is queried again at each call.
    if (!map.empty()) return;
    // The list points into records the map owns, so it restarts empty along with the map.
    list.clear();
    cache::ForEachRow(device, query, [&](const sql::Row& row) {
        auto record = std::make_unique<T>();
        record->track = static_cast<std::uint64_t>(row[0].AsInt64());
        fill(*record, row);
        auto placed = map.try_emplace(record->track, std::move(record));
        // Only a newly placed record enters the list. For a repeated track the first row wins, and
        // the second record is freed when the callback ends.
        if (placed.second) list.push_back(placed.first->second.get());
    });
    // Play counts 3, 7, 3 become 7, 3, 3, with the two equal ones still in the order their rows
    // arrived.
    std::stable_sort(list.begin(), list.end(),
                     [&key](const T* a, const T* b) { return key(*a) > key(*b); });
}

template <class T>
T* FindStatistics(const CDb::RecordMap<T>& map, std::uint64_t track_id) {
    // The map keeps ownership of the record; the pointer handed out is good until that record is
    // removed or the cache dropped.
    auto found = map.find(track_id);
    return found != map.end() ? found->second.get() : nullptr;
}

// A new record at the front of the list when the track has none; the track's
// record.
template <class T>
T* AddStatistics(CDb::RecordMap<T>& map, RecordList<T>& list, std::uint64_t track_id) {
    // Indexing creates a null pointer for an unknown track, and that null is what marks the record
    // as new.
    std::unique_ptr<T>& record = map[track_id];
    if (!record) {
        record = std::make_unique<T>();
        record->track = track_id;
        // The list is not sorted again: a new record leads it whatever its key, and an existing
        // one keeps its place.
        list.insert(list.begin(), record.get());
    }
    return record.get();
}

template <class T>
void RemoveStatistics(CDb::RecordMap<T>& map, RecordList<T>& list, std::uint64_t track_id) {
    auto found = map.find(track_id);
    if (found == map.end()) return;
    // The list entry goes first, while the iterator and the record's address are still valid;
    // erasing from the map frees the record.
    list.erase(std::remove(list.begin(), list.end(), found->second.get()), list.end());
    map.erase(found);
}

}  // namespace

const CDb::RecordMap<CDb::SRecentProto>* CDb::LoadRecentlyPlayed() {
    SLibraryCaches& c = *caches_;
    LoadStatistics(
        GetConnection(), "SELECT guid, timestamp FROM plist_recently_played_v2", c.recent,
        c.recentList, [](SRecentProto& r, const sql::Row& row) { r.timestamp = row[1].AsInt64(); },
        [](const SRecentProto& r) { return r.timestamp; });
    return &c.recent;
}

const RecordList<CDb::SRecentProto>* CDb::GetRecentlyPlayed() {
    if (caches_->recentList.empty()) LoadRecentlyPlayed();
    return &caches_->recentList;
}

CDb::SRecentProto* CDb::FindRecentlyPlayed(std::uint64_t track_id) {
    return FindStatistics(*LoadRecentlyPlayed(), track_id);
}

// Does not read the table itself, so the cache has to be loaded beforehand: an added record makes
// the map non-empty, and LoadStatistics then returns early.
CDb::SRecentProto* CDb::AddRecentlyPlayedEntry(std::uint64_t track_id, std::int64_t timestamp) {
    SLibraryCaches& c = *caches_;
    // Asked before AddStatistics, which inserts the track and would make every track look known. A
    // known record keeps its timestamp, and the caller may change it through the returned pointer.
    const bool known = c.recent.count(track_id) != 0;
    SRecentProto* record = AddStatistics(c.recent, c.recentList, track_id);
    if (!known) record->timestamp = timestamp;
    return record;
}

void CDb::RemoveRecentlyPlayedEntry(std::uint64_t track_id) {
    RemoveStatistics(caches_->recent, caches_->recentList, track_id);
}

const CDb::RecordMap<CDb::SMostPlayedProto>* CDb::LoadMostPlayed() {
    SLibraryCaches& c = *caches_;
    LoadStatistics(
        GetConnection(), "SELECT guid, times_play FROM plist_most_played", c.mostPlayed,
        c.mostPlayedList,
        [](SMostPlayedProto& r, const sql::Row& row) { r.playCount = row[1].AsUInt32(); },
        [](const SMostPlayedProto& r) { return r.playCount; });
    return &c.mostPlayed;
}

const RecordList<CDb::SMostPlayedProto>* CDb::GetMostPlayed() {
    if (caches_->mostPlayedList.empty()) LoadMostPlayed();
    return &caches_->mostPlayedList;
}

CDb::SMostPlayedProto* CDb::FindMostPlayed(std::uint64_t track_id) {
    return FindStatistics(*LoadMostPlayed(), track_id);
}

CDb::SMostPlayedProto* CDb::AddMostPlayedEntry(std::uint64_t track_id, std::uint32_t play_count) {
    SLibraryCaches& c = *caches_;
    // As for the recent entries, this must precede the insertion; `play_count` is used for a new
    // record only.
    const bool known = c.mostPlayed.count(track_id) != 0;
    SMostPlayedProto* record = AddStatistics(c.mostPlayed, c.mostPlayedList, track_id);
    if (!known) record->playCount = play_count;
    return record;
}

void CDb::RemoveMostPlayedEntry(std::uint64_t track_id) {
    RemoveStatistics(caches_->mostPlayed, caches_->mostPlayedList, track_id);
}

void CDb::DropRecentlyPlayedCache() {
    // The list is emptied before the map so that it never holds pointers to freed records.
    caches_->recentList.clear();
    caches_->recent.clear();
}

void CDb::DropMostPlayedCache() {
    caches_->mostPlayedList.clear();
    caches_->mostPlayed.clear();
}

void CDb::SLibraryCaches::DropPlayStatistics(CDb& db) {
    db.DropRecentlyPlayedCache();
    db.DropMostPlayedCache();
}

}  // namespace ovix::mp
