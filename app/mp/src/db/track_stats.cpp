// What the player itself learns about a track: loudness and tempo results,
// the user's rating and the play statistics behind the recently added,
// recently played and most played lists; stored, read, counted and cleared,
// with the in-memory copies kept in step.
//
// The rating, recently-played and most-played copies belong to the main
// thread: the operations that change them do nothing elsewhere, and the
// counts read the tables there instead. Statement failures are not reported;
// the copies keep the new values.
#include <string>
#include <vector>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "db/db_host.h"
#include "db/record_sql.h"

namespace ovix::mp {

namespace {

// Main-thread test behind each use of the rating, recently-played and most-played copies. The
// response elsewhere differs by method: the record operations return before touching copy or
// table, the lookups mostly read the table instead, ClearRating still deletes the stored rows, and
// CountRated answers 0.
bool OnMainThread() { return db::Host().IsMainThread(); }

// The first column of the first row, 0 when there is none or the read failed.
std::int64_t ReadNumber(sql::IDevice* connection, const sql::Query& query) {
    // A failed read, an empty result and a stored 0 all come back as 0, so callers cannot tell
    // them apart. That suits counts, and ratings where 0 means unrated.
    auto rows = sql::SelectQuery(connection, query);
    if (!rows) return 0;
    const sql::Row& row = rows->Next();
    return row.IsValid() ? row[0].AsInt64() : 0;
}

// For fixed statements with no values to bind; wraps the text in a query and shares the reading
// above.
std::int64_t ReadNumber(sql::IDevice* connection, const char* statement) {
    sql::Query q;
    q.Set(statement);
    return ReadNumber(connection, q);
}

// Runs one track's statements in a named transaction and commits at once;
// nothing is written when the transaction cannot be opened.
void CommitNow(sql::IDevice* connection, const char* name,
               std::initializer_list<const sql::Query*> statements) {
    // The statements run in list order, and the callers' insert-then-update pairs depend on it.
    // The pointers refer to the callers' local queries, which outlive this call. Results of single
    // statements are not looked at; the commit follows regardless.
    auto transaction = sql::BeginNamedTransaction(connection, name);
    if (!transaction) return;
    for (const sql::Query* statement : statements)
        sql::ExecuteInTransaction(transaction.get(), *statement);
    sql::CommitNamedTransaction(transaction.get());
}

}  // namespace

// ---- analysis results ------------------------------------------------------------------

bool CDb::SaveDspResult(std::uint64_t track_id, bool is_rms, float ngain, float dc_offset) {
    // The in-memory copy is set first and stays set if the write fails; the returned bool speaks
    // only for the table. REPLACE rewrites the track's whole row, so gain, offset and the RMS text
    // are always stored together.
    SDSPProto proto;
    proto.gain = ngain;
    proto.dcOffset = dc_offset;
    proto.isRms = is_rms ? 1 : 0;
    SetDSPProto(track_id, proto);
    sql::Query q;
    q.Set("REPLACE INTO plist_music_dsp (guid, ngain, dc_off, data) VALUES (?, ?, ?, ?)")
        .Bind(track_id)
        .Bind(ngain)
        .Bind(dc_offset)
        .Bind(is_rms ? "IsRMS:1;" : "IsRMS:0;");
    return sql::ExecuteQuery(connection_.get(), q);
}

void CDb::ClearDspResults() {
    sql::Execute(connection_.get(), "DELETE FROM plist_music_dsp");
    ClearDSPProtos();
}

// Same order as SaveDspResult: memory first, then the table, whose result is returned.
bool CDb::SaveBpm(std::uint64_t track_id, std::int32_t bpm) {
    SetTrackBpm(track_id, bpm);
    sql::Query q;
    q.Set("REPLACE INTO plist_music_bpm (guid, bpm) VALUES (?, ?)").Bind(track_id).Bind(bpm);
    return sql::ExecuteQuery(connection_.get(), q);
}

// ---- ratings ---------------------------------------------------------------------------

std::int32_t CDb::GetRating(std::uint64_t track_id) {
    // Reads the table on any thread and leaves ratings_ alone; a track without a row yields 0.
    sql::Query q;
    q.Set("SELECT user FROM rating_music WHERE guid = ? LIMIT 0,1").Bind(track_id);
    return static_cast<std::int32_t>(ReadNumber(connection_.get(), q));
}

std::int32_t CDb::FindCachedRating(std::uint64_t track_id) {
    // ratings_ has no lock here, so other threads must not look into it while the main thread may
    // be changing it; they get the stored value.
    if (!OnMainThread()) return GetRating(track_id);
    const auto found = ratings_.find(track_id);
    return found != ratings_.end() ? found->second : 0;
}

void CDb::SetCachedRating(std::uint64_t track_id, std::int32_t rating) {
    // Changes only the copy; nothing is written to rating_music here. A rating of 0 removes the
    // entry rather than storing it, so absence keeps meaning unrated.
    if (!OnMainThread()) return;
    if (rating != 0)
        ratings_[track_id] = rating;
    else
        ratings_.erase(track_id);
}

void CDb::ClearRating(std::int32_t rating) {
    sql::Query q;
    q.Set("DELETE FROM rating_music WHERE user = ?").Bind(rating);
    sql::ExecuteQuery(connection_.get(), q);
    // The stored rows are already deleted at this point, whichever thread runs this. The copy is
    // swept only for positive ratings, since SetCachedRating keeps no entry for 0.
    if (!OnMainThread() || rating <= 0) return;
    for (auto it = ratings_.begin(); it != ratings_.end();)
        it = it->second == rating ? ratings_.erase(it) : std::next(it);
}

void CDb::ReloadRatings() {
    // Emptied before the read, so entries whose rows are gone do not linger; if the read fails,
    // the copy stays empty.
    ratings_.clear();
    auto rows = sql::Select(connection_.get(), "SELECT guid, user FROM rating_music");
    if (!rows) return;
    for (const sql::Row* row = &rows->Next(); row->IsValid(); row = &rows->Next())
        ratings_[static_cast<std::uint64_t>((*row)[0].AsInt64())] = (*row)[1].AsInt32();
}

// A positive rating counts visible tracks with exactly that rating, a negative one counts visible
// tracks with any rating, and 0 counts the unrated ones. Visibility comes from the in-memory track
// details, not from a query.
std::uint32_t CDb::CountRated(std::int32_t rating) {
    if (!OnMainThread()) return 0;
    // A rated track counts while it is visible; a cue track while the track
    // holding its audio file is.
    auto visible = [this](std::uint64_t track_id) {
        // Ordinary tracks are settled by their own details; the cue lookup runs only for ids
        // without any. An id known to neither, such as a rating left over from a removed track, is
        // not counted.
        if (const SMusicProto* track = FindTrackDetails(track_id)) return track->hidden == 0;
        const SCueTrackRef* cue = FindCueTrack(track_id);
        if (cue == nullptr) return false;
        const SMusicProto* audio = FindTrackDetails(cue->audioTrack);
        return audio != nullptr && audio->hidden == 0;
    };
    std::uint32_t count = 0;
    for (const auto& [track_id, stored] : ratings_)
        if ((rating <= 0 || stored == rating) && visible(track_id)) ++count;
    if (rating != 0) return count;
    // Only rating 0 gets here, with count holding all visible rated tracks: 100 tracks and 30
    // rated give 70. The comparison keeps the unsigned subtraction from wrapping when count is the
    // larger.
    const std::uint32_t tracks = GetTrackCount();
    return tracks > count ? tracks - count : 0;
}

// ---- recently added --------------------------------------------------------------------

std::uint32_t CDb::GetRecentlyAddedCount() {
    // Asks the table on every thread, with no main-thread shortcut.
    return static_cast<std::uint32_t>(
        ReadNumber(connection_.get(), "SELECT COUNT(guid) FROM plist_recently_added"));
}

void CDb::ClearRecentlyAdded() {
    db::records::EndWriterStretch();
    sql::Execute(connection_.get(), "DELETE FROM plist_recently_added");
}

// ---- recently played -------------------------------------------------------------------

void CDb::AddRecentlyPlayed(std::uint64_t track_id) {
    if (!OnMainThread()) return;
    // Taken once, so the copy and the row carry the same time.
    const std::int64_t now = db::Host().GetTimestamp();
    if (SRecentProto* record = FindRecentlyPlayed(track_id))
        record->timestamp = now;
    else
        AddRecentlyPlayedEntry(track_id, now);
    // The insert creates a missing row and is ignored for a guid already present; the update then
    // sets the time in either case. A replay therefore moves the existing entry's time instead of
    // adding a second one.
    sql::Query insert;
    insert.Set("INSERT OR IGNORE INTO plist_recently_played_v2 (guid, timestamp) VALUES (?, ?)")
        .Bind(track_id)
        .Bind(now);
    sql::Query update;
    update.Set("UPDATE plist_recently_played_v2 SET timestamp = ? WHERE guid = ?")
        .Bind(now)
        .Bind(track_id);
    CommitNow(connection_.get(), "recently_played", {&insert, &update});
}

void CDb::RemoveRecentlyPlayed(std::uint64_t track_id) {
    if (!OnMainThread()) return;
    // The copy's entry goes first and stays gone even if the transaction cannot be opened.
    RemoveRecentlyPlayedEntry(track_id);
    sql::Query remove;
    remove.Set("DELETE FROM plist_recently_played_v2 WHERE guid = ?").Bind(track_id);
    CommitNow(connection_.get(), "recently_played_unreg", {&remove});
}

void CDb::ClearRecentlyPlayed() {
    if (!OnMainThread()) return;
    sql::Execute(connection_.get(), "DELETE FROM plist_recently_played_v2");
    DropRecentlyPlayedCache();
}

std::uint32_t CDb::GetRecentlyPlayedCount() {
    if (OnMainThread()) {
        // The main thread counts the in-memory list, which already holds plays whose table write
        // failed.
        return static_cast<std::uint32_t>(LoadRecentlyPlayed()->size());
    }
    return static_cast<std::uint32_t>(
        ReadNumber(connection_.get(), "SELECT COUNT(guid) FROM plist_recently_played_v2"));
}

// ---- play counts -----------------------------------------------------------------------

void CDb::AddPlayCount(std::uint64_t track_id) {
    if (!OnMainThread()) return;
    // A first play enters the copy with 1, matching what the two statements below leave in the
    // table.
    if (SMostPlayedProto* record = FindMostPlayed(track_id))
        ++record->playCount;
    else
        AddMostPlayedEntry(track_id, 1);
    // The row must exist before the update, which would otherwise match nothing. A new track is
    // inserted with 0 and raised to 1; one stored with 7 skips the insert and becomes 8. Inserting
    // 1 would count the first play twice.
    sql::Query insert;
    insert.Set("INSERT OR IGNORE INTO plist_most_played (guid, times_play) VALUES (?, 0)")
        .Bind(track_id);
    sql::Query update;
    update.Set("UPDATE plist_most_played SET times_play = times_play + 1 WHERE guid = ?")
        .Bind(track_id);
    CommitNow(connection_.get(), "most_played", {&insert, &update});
}

void CDb::RemovePlayCount(std::uint64_t track_id) {
    if (!OnMainThread()) return;
    RemoveMostPlayedEntry(track_id);
    sql::Query remove;
    remove.Set("DELETE FROM plist_most_played WHERE guid = ?").Bind(track_id);
    CommitNow(connection_.get(), "most_played_unreg", {&remove});
}

void CDb::ClearPlayCounts() {
    if (!OnMainThread()) return;
    // The table is emptied before the copy is dropped, so a later load does not find the old rows
    // again.
    sql::Execute(connection_.get(), "DELETE FROM plist_most_played");
    DropMostPlayedCache();
}

std::uint32_t CDb::GetPlayCount(std::uint64_t track_id) {
    if (OnMainThread()) {
        const SMostPlayedProto* record = FindMostPlayed(track_id);
        // A track never played has no record and counts as 0, the same answer ReadNumber gives
        // below for a missing row.
        return record != nullptr ? record->playCount : 0;
    }
    sql::Query q;
    q.Set("SELECT times_play FROM plist_most_played WHERE guid = ? LIMIT 0,1").Bind(track_id);
    return static_cast<std::uint32_t>(ReadNumber(connection_.get(), q));
}

std::uint32_t CDb::GetMostPlayedCount() {
    if (OnMainThread()) {
        return static_cast<std::uint32_t>(LoadMostPlayed()->size());
    }
    // Rows with a zero play count are left out of the table's count.
    return static_cast<std::uint32_t>(ReadNumber(
        connection_.get(), "SELECT COUNT(guid) FROM plist_most_played WHERE times_play != 0"));
}

}  // namespace ovix::mp
