// The track details writer: what the library keeps about one scanned track
// file (its details row, its artist, album artist, performer, composer, album
// and genre rows with their links, the recently-added mark, the rating from
// its tags and its cue sheet), and the chain that deletes a track's data.
//
// Where a row is deleted by its key and written again, one INSERT OR REPLACE
// does both: it leaves the same row, and one statement fewer per write keeps
// a track's statements within the connection's cache of prepared ones.
#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/db.h"
#include "db/db_host.h"
#include "db/record_sql.h"
#include "db/schema_sql.h"
#include "db/track_records.h"
#include "oxalib/oxalcp/log.h"
#include "tracks/track_fill.h"
#include "tracks/track_text.h"
#include "util/ids.h"
#include "util/text.h"

namespace ovix::mp {

using db::records::Run;
using db::records::SPathBytes;

namespace {

constexpr char kModuleFormat[] = "FMT<mod>";
constexpr char kModuleText[] = "Module";
constexpr char kBar = '|';

// The leading decimal integer of a text ("2/3" reads 2); 0 without one.
std::int32_t LeadingInt32(const std::string& text) {
    std::int32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

void AppendField(std::string& out, const std::string& field) {
    out += field;
    out += kBar;
}

// A 16-bit text as a data field: a bar inside it would end the field.
std::string BarFreeUtf8(const WString& text) {
    std::string utf8 = util::ToUtf8(text);
    for (char& c : utf8) {
        if (c == kBar) c = ':';
    }
    return utf8;
}

// A cue track's file name as a data field. It is written as it is unless it
// holds a bar: with one FILE section every track plays the sheet's file, so
// the name is not needed and is left empty; with several the bar becomes a
// colon, which names no file of the sheet, so that track is skipped at play.
std::string CueFileField(const SCueSheet& sheet, const SCueSheetTrack& track) {
    if (track.fileName.find(kBar) == std::string::npos) return track.fileName;
    std::string field;
    if (sheet.fileSections > 1) {
        field = track.fileName;
        for (char& c : field) {
            if (c == kBar) c = ':';
        }
    }
    db::schema::Log(oxalcp::level_warning, "cue sheet %lld track %u: file name holds '|', %s",
                    static_cast<long long>(sheet.id), track.number,
                    field.empty() ? "stored empty" : "stored with ':'");
    return field;
}

// The id of a cue track: over its performer (the sheet's when it has none),
// the album title, its title (16-bit units each) and its number (4 bytes,
// little-endian).
std::uint64_t CueTrackId(const SCueSheet& sheet, const SCueSheetTrack& track) {
    const WString performer =
        track.performer.empty() ? util::WideFromFileText(sheet.performer) : track.performer;
    const WString album = util::WideFromFileText(sheet.albumTitle);
    return util::CueTrackId(performer.data, performer.length(), album.data, album.length(),
                            track.title.data, track.title.length(), track.number);
}

void AppendFloat(std::string& out, float value) {
    oxa::strings::append_float(out, value);
    out += kBar;
}

// The name and link tables whose rows the tracks write again and again (the
// tracks of one album share its artist, album and genre rows).
enum ENameTable : std::size_t {
    kArtistRows,
    kVariousArtistRows,
    kComposerRows,
    kGenreRows,
    kAlbumRows,
    kAlbumArtistLinks,
    kAlbumComposerLinks,
    kNameTables
};

bool SameText(const std::vector<unsigned short>& kept, const WString* text) {
    const std::size_t length = text != nullptr ? text->length() : 0;
    return kept.size() == length &&
           (length == 0 || std::equal(kept.begin(), kept.end(), text->data));
}

void KeepText(std::vector<unsigned short>& kept, const WString* text) {
    if (text == nullptr || text->length() == 0)
        kept.clear();
    else
        kept.assign(text->data, text->data + text->length());
}

// ---- the open transaction's stretch of writes -----------------------------------------
//
// Inside a collecting transaction the writer does not collect its name and
// link rows, its recently-added marks, nor the deletes of a new track's cue
// and performer rows, one by one: they are made when the transaction runs and run at the place of
// the stretch's first write (sql::CollectLater). A stretch lasts until another writer collects a
// statement that writes or reads a name or link table, adds cue or performer rows or deletes
// recently-added ones (it calls EndWriterStretch), or the transaction ends.
//
// - Name and link rows are written with INSERT OR REPLACE by their key, so a
//   table ends with, for each key, the row its last statement wrote, in the
//   order of those last statements (each REPLACE moves its row to the end).
//   The stretch keeps each key's last row in that order and writes them by
//   multi-row statements in the same order.
//   Nothing between the stretch's place and a row's own place touches these
//   tables (such writers end the stretch), so they end the same.
// - The recently-added marks (INSERT OR IGNORE, the track's id its row's key)
//   are inserted by set as well: nothing between deletes such a row (those
//   writers end the stretch), and within one statement the first mark of a
//   track is kept, as before.
// - A track first written in the stretch has its cue and performer rows
//   deleted by one statement per table for all such tracks. Between the
//   stretch's place and the track's own, only the stretch's own writes could
//   add rows for it, and a track written again, or given such rows before its
//   write, has them deleted at its own place as before. Deletes of other
//   writers need not end the stretch: deleting rows before or after these
//   deletes leaves the same rows.

// How many tracks one set-based statement takes (at most 7,500 bound values,
// a details row's 15 each, well under SQLite's limit of 32,766).
constexpr std::size_t kSetChunk = 500;

struct SNameRow {
    std::uint64_t id = 0;
    std::uint64_t other = 0;
    std::vector<unsigned short> text;
    std::vector<unsigned short> text2;
};

// Each table's multi-row insert: its start, one row's marks, and what a row
// binds (the id, then the text, the other id and the second text as named).
struct SNameTableSql {
    const char* insert;
    const char* row;
    bool text;
    bool other;
    bool text2;
};
constexpr SNameTableSql kNameSql[kNameTables] = {
    {"INSERT OR REPLACE INTO plist_artist (guid, name) VALUES (?, ?)", ",(?, ?)", true, false,
     false},
    {"INSERT OR REPLACE INTO plist_artist_va (guid, name) VALUES (?, ?)", ",(?, ?)", true, false,
     false},
    {"INSERT OR REPLACE INTO plist_composer (guid, name) VALUES (?, ?)", ",(?, ?)", true, false,
     false},
    {"INSERT OR REPLACE INTO plist_genre (guid, name) VALUES (?, ?)", ",(?, ?)", true, false,
     false},
    {"INSERT OR REPLACE INTO plist_album (guid, name, artist, data) VALUES (?, ?, ?, ?)",
     ",(?, ?, ?, ?)", true, true, true},
    {"INSERT OR REPLACE INTO plist_album_artist (guid, artist) VALUES (?, ?)", ",(?, ?)", false,
     true, false},
    {"INSERT OR REPLACE INTO plist_album_composer (guid, composer) VALUES (?, ?)", ",(?, ?)", false,
     true, false},
};

// A kept 16-bit text bound as the single statements bind a name (UTF-8).
void BindUnits(sql::Query& q, const std::vector<unsigned short>& units) {
    std::string utf8;
    util::Utf16ToUtf8(utf8, units.data(), units.size());
    q.Bind(utf8.data(), utf8.size());
}

struct SNameKey {
    std::uint64_t id;
    std::uint64_t other;
    bool operator==(const SNameKey& o) const { return id == o.id && other == o.other; }
};
struct SNameKeyHash {
    std::size_t operator()(const SNameKey& k) const noexcept {
        return std::hash<std::uint64_t>()(k.id ^ (k.other * 0x9E3779B97F4A7C15ull));
    }
};

// One table's rows in the order of their last write.
struct SNameTableRows {
    std::list<SNameRow> rows;
    std::unordered_map<SNameKey, std::list<SNameRow>::iterator, SNameKeyHash> byKey;
};

// A set of track ids in one block (open addressing): a stretch notes every
// track it writes, and node-based sets spent a heap block on each.
class CTrackIdSet {
public:
    // True when the id was not in the set.
    bool Insert(std::uint64_t id) {
        if (id == 0) {
            const bool added = !hasZero_;
            hasZero_ = true;
            return added;
        }
        if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = Spread(id) & mask;; i = (i + 1) & mask) {
            if (slots_[i] == id) return false;
            if (slots_[i] == 0) {
                slots_[i] = id;
                ++count_;
                return true;
            }
        }
    }

private:
    static std::size_t Spread(std::uint64_t id) {
        return static_cast<std::size_t>((id * 0x9E3779B97F4A7C15ull) >> 17);
    }
    void Grow() {
        std::vector<std::uint64_t> old(std::max<std::size_t>(64, slots_.size() * 2), 0);
        old.swap(slots_);
        count_ = 0;
        for (std::uint64_t id : old)
            if (id != 0) Insert(id);
    }

    std::vector<std::uint64_t> slots_;  // 0: free; a power of two in size
    std::size_t count_ = 0;
    bool hasZero_ = false;
};

struct SStretch {
    SNameTableRows names[kNameTables];
    std::vector<std::uint64_t> fresh;  // first written here: deleted by set
    // Recently-added marks (track, time), inserted by set.
    std::vector<std::pair<std::uint64_t, std::int64_t>> added;
    CTrackIdSet seen;  // written, or given cue or performer rows, here

    void Make(std::vector<sql::Query>& out) {
        for (const char* table_and_column :
             {"plist_music_cue WHERE music", "plist_music_details_performer WHERE guid"}) {
            for (std::size_t first = 0; first < fresh.size(); first += kSetChunk) {
                const std::size_t count = std::min(kSetChunk, fresh.size() - first);
                sql::Query q;
                q << "DELETE FROM " << table_and_column << " IN (?";
                for (std::size_t i = 1; i < count; ++i) q << ",?";
                q << ")";
                q.Reserve(count);
                for (std::size_t i = first; i < first + count; ++i) q.Bind(fresh[i]);
                out.push_back(std::move(q));
            }
        }
        // Within one multi-row INSERT OR REPLACE the rows are written in
        // their order, as the single statements were.
        for (std::size_t t = 0; t < kNameTables; ++t) {
            const SNameTableSql& table = kNameSql[t];
            auto row = names[t].rows.begin();
            for (std::size_t left = names[t].rows.size(); left > 0;) {
                const std::size_t count = std::min(kSetChunk, left);
                left -= count;
                sql::Query q;
                q << table.insert;
                for (std::size_t i = 1; i < count; ++i) q << table.row;
                q.Reserve(count * (2 + (table.text && table.other ? 2 : 0)));
                for (std::size_t i = 0; i < count; ++i, ++row) {
                    q.Bind(row->id);
                    if (table.text) BindUnits(q, row->text);
                    if (table.other) q.Bind(row->other);
                    if (table.text2) BindUnits(q, row->text2);
                }
                out.push_back(std::move(q));
            }
        }
        for (std::size_t first = 0; first < added.size(); first += kSetChunk) {
            const std::size_t count = std::min(kSetChunk, added.size() - first);
            sql::Query q;
            q << "INSERT OR IGNORE INTO plist_recently_added (guid, timestamp) VALUES (?, ?)";
            for (std::size_t i = 1; i < count; ++i) q << ",(?, ?)";
            q.Reserve(2 * count);
            for (std::size_t i = first; i < first + count; ++i)
                q.Bind(added[i].first).Bind(added[i].second);
            out.push_back(std::move(q));
        }
    }
};

struct SOpenStretch {
    const sql::IDevice* device = nullptr;
    std::uint64_t serial = 0;
    std::shared_ptr<SStretch> stretch;
};

thread_local SOpenStretch t_open;

// The calling thread's stretch on the device, or null outside a collecting
// transaction or when none is open (`open`: then one is opened here).
SStretch* Stretch(sql::IDevice* device, bool open) {
    const std::uint64_t serial = sql::StaticTransactionSerial(device);
    if (serial == 0) return nullptr;
    if (t_open.stretch != nullptr && t_open.device == device && t_open.serial == serial)
        return t_open.stretch.get();
    if (!open) return nullptr;
    auto stretch = std::make_shared<SStretch>();
    // Made on this thread at the transaction's run, after which the stretch
    // is of no more use.
    auto make = [stretch](std::vector<sql::Query>& out) {
        stretch->Make(out);
        if (t_open.stretch == stretch) t_open = SOpenStretch{};
    };
    if (!sql::CollectLater(device, make)) return nullptr;
    t_open = SOpenStretch{device, serial, std::move(stretch)};
    return t_open.stretch.get();
}

// Writes a name or link row (`id` and, for a link, `other` its key); `make`
// gives its statement. In a stretch the row becomes the table's last written.
template <class Make>
bool WriteNameRow(sql::IDevice* device, ENameTable table, std::uint64_t id, std::uint64_t other,
                  const WString* text, const WString* text2, Make make) {
    SStretch* stretch = Stretch(device, true);
    if (stretch == nullptr) return Run(device, make());
    SNameTableRows& rows = stretch->names[table];
    const bool link = table >= kAlbumArtistLinks;
    const SNameKey key{id, link ? other : 0};
    auto found = rows.byKey.find(key);
    if (found != rows.byKey.end()) {
        auto row = found->second;
        if (row->other == other && SameText(row->text, text) && SameText(row->text2, text2)) {
            rows.rows.splice(rows.rows.end(), rows.rows, row);
            return true;
        }
        rows.rows.erase(row);
        rows.byKey.erase(found);
    }
    SNameRow& row = rows.rows.emplace_back();
    row.id = id;
    row.other = other;
    KeepText(row.text, text);
    KeepText(row.text2, text2);
    rows.byKey.emplace(key, std::prev(rows.rows.end()));
    return true;
}

// A cue or performer row of the track is about to be collected: a later write
// of the track in this stretch deletes it at its own place.
void NoteTrackRows(sql::IDevice* device, std::uint64_t track_id) {
    if (SStretch* stretch = Stretch(device, false)) stretch->seen.Insert(track_id);
}

// ---- a run of track writes' source links and details rows ---------------------------
//
// Inside a collecting transaction a track's source link (AddTrackToSource)
// and its details row are not collected one by one while nothing but the
// track writer's own statements is collected between one of these writes and
// the next: the run's rows are written at its first place by multi-row
// INSERT OR REPLACE statements, row for row in the order of the single
// statements, so each table ends with the same rows in the same order. The
// writer's own statements in between (names, links, performers, ratings, cue
// sheets) write neither table, and any other statement collected changes the
// transaction's count (sql::StaticTransactionCollected), which ends the run:
// no statement that reads or writes either table comes between a row's place
// and its own.

struct SRowTableSql {
    const char* insert;
    const char* row;
    std::size_t columns;
};
constexpr SRowTableSql kSourceLinkSql = {
    "INSERT OR REPLACE INTO plist_music (guid, plist) VALUES (?, ?)", ",(?, ?)", 2};
constexpr SRowTableSql kDetailsSql = {
    "INSERT OR REPLACE INTO plist_music_details (guid, loc, filename, format_uid, format, "
    "duration, filetime, artist, composer, album, genre, cue, disc_nr, track_nr, title) VALUES "
    "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
    ",(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", 15};

// One table's rows, bound straight into the statements of kSetChunk rows
// that write them; their texts are made at the transaction's run.
class CRowChunks {
public:
    explicit CRowChunks(const SRowTableSql& table) : table_(table) {}

    sql::Query& NextRow() {
        if (chunks_.empty() || rowsInLast_ == kSetChunk) {
            chunks_.emplace_back().Reserve(table_.columns);
            rowsInLast_ = 0;
        }
        // A second row makes a run likely to fill the chunk: its values
        // are given their room at once instead of moved at every doubling.
        if (++rowsInLast_ == 2) chunks_.back().Reserve(kSetChunk * table_.columns);
        return chunks_.back();
    }
    void Make(std::vector<sql::Query>& out) {
        std::string text;
        for (std::size_t i = 0; i < chunks_.size(); ++i) {
            const std::size_t rows = i + 1 < chunks_.size() ? kSetChunk : rowsInLast_;
            text = table_.insert;
            for (std::size_t r = 1; r < rows; ++r) text += table_.row;
            chunks_[i].Set(text.c_str());
            out.push_back(std::move(chunks_[i]));
        }
        chunks_.clear();
    }

private:
    const SRowTableSql& table_;
    std::vector<sql::Query> chunks_;
    std::size_t rowsInLast_ = 0;
};

struct SRowRun {
    CRowChunks links{kSourceLinkSql};
    CRowChunks details{kDetailsSql};
};

struct SOpenRowRun {
    const sql::IDevice* device = nullptr;
    std::uint64_t serial = 0;
    std::size_t collected = 0;  // the transaction's count after the run's last write
    std::shared_ptr<SRowRun> run;
};

thread_local SOpenRowRun t_rows;

// The calling thread's run on the device, opened here when none goes on (a
// new transaction, or another statement collected since the run's last
// write); null outside a collecting transaction.
SRowRun* RowRun(sql::IDevice* device) {
    const std::uint64_t serial = sql::StaticTransactionSerial(device);
    if (serial == 0) return nullptr;
    if (t_rows.run != nullptr && t_rows.device == device && t_rows.serial == serial &&
        t_rows.collected == sql::StaticTransactionCollected(device))
        return t_rows.run.get();
    auto run = std::make_shared<SRowRun>();
    auto make = [run](std::vector<sql::Query>& out) {
        run->links.Make(out);
        run->details.Make(out);
        if (t_rows.run == run) t_rows = SOpenRowRun{};
    };
    if (!sql::CollectLater(device, make)) return nullptr;
    t_rows = SOpenRowRun{device, serial, 0, std::move(run)};
    return t_rows.run.get();
}

// The writer's own statements up to here belong to the run: the next write
// goes on with it unless something else is collected first.
void KeepRowRun(sql::IDevice* device) {
    t_rows.collected = sql::StaticTransactionCollected(device);
}

}  // namespace

namespace db::records {

void EndWriterStretch() { t_open = SOpenStretch{}; }

}  // namespace db::records

void SCueSheet::SetFileLength(std::int64_t length) {
    fileLength = length;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const std::int64_t end = i + 1 < tracks.size() ? tracks[i + 1].start : length;
        tracks[i].length = end > tracks[i].start ? end - tracks[i].start : 0;
    }
}

// ---- sources --------------------------------------------------------------------------

bool CDb::AddTrackToSource(std::uint32_t source_id, std::uint64_t track_id) {
    sql::IDevice* c = GetConnection();
    if (SRowRun* run = RowRun(c)) {
        db::records::BindAll(run->links.NextRow(), track_id, source_id);
        KeepRowRun(c);
        return true;
    }
    return Run(c, kSourceLinkSql.insert, track_id, source_id);
}

bool CDb::RemoveTrackFromSource(std::uint32_t source_id, std::uint64_t track_id) {
    return Run(GetConnection(), "DELETE FROM plist_music WHERE guid = ? AND plist = ?", track_id,
               source_id);
}

bool CDb::RemoveTrackFromAllSources(std::uint64_t track_id) {
    return Run(GetConnection(), "DELETE FROM plist_music WHERE guid = ?", track_id);
}

// ---- deletion chain ---------------------------------------------------------------------

bool CDb::DeleteTrackDetails(std::uint64_t track_id, bool purge, bool keep_ignore) {
    sql::IDevice* c = GetConnection();
    const bool ok = Run(c, "DELETE FROM plist_music_details WHERE guid = ?", track_id);
    Run(c, "DELETE FROM plist_music_cue WHERE music = ?", track_id);
    Run(c, "DELETE FROM plist_music_details_performer WHERE guid = ?", track_id);
    DeleteTrackLinks(track_id, purge, keep_ignore);
    return ok;
}

void CDb::DeleteTrackLinks(std::uint64_t track_id, bool purge, bool keep_ignore) {
    if (!purge) return;
    db::records::EndWriterStretch();  // its recently-added delete
    sql::IDevice* c = GetConnection();
    Run(c, "DELETE FROM plist_queue_music_v2 WHERE music = ?", track_id);
    DeleteTrackDsp(track_id);
    DeleteTrackBpm(track_id);
    DeleteTrackRating(track_id);
    Run(c, "DELETE FROM plist_recently_added WHERE guid = ?", track_id);
    Run(c, "DELETE FROM plist_recently_played_v2 WHERE guid = ?", track_id);
    Run(c, "DELETE FROM plist_most_played WHERE guid = ?", track_id);
    if (!keep_ignore) Run(c, "DELETE FROM plist_music_ignore_v2 WHERE guid = ?", track_id);
}

void CDb::DeleteTrackDsp(std::uint64_t track_id) {
    Run(GetConnection(), "DELETE FROM plist_music_dsp WHERE guid = ?", track_id);
    db::Host().RemoveLoudnessJob(track_id);
    RemoveDSPProto(track_id);
}

void CDb::DeleteTrackBpm(std::uint64_t track_id) {
    Run(GetConnection(), "DELETE FROM plist_music_bpm WHERE guid = ?", track_id);
    db::Host().RemoveTempoJob(track_id);
    RemoveTrackBpm(track_id);
}

bool CDb::DeleteTrackRating(std::uint64_t track_id) {
    return Run(GetConnection(), "DELETE FROM rating_music WHERE guid = ?", track_id);
}

// ---- names and links ----------------------------------------------------------------------

bool CDb::SetArtistName(std::uint64_t artist_id, const WString& name) {
    if (name.data == nullptr) return false;
    return WriteNameRow(GetConnection(), kArtistRows, artist_id, 0, &name, nullptr, [&] {
        return db::records::Statement(
            "INSERT OR REPLACE INTO plist_artist (guid, name) VALUES (?, ?)", artist_id, name);
    });
}

bool CDb::SetVariousArtistName(std::uint64_t artist_id, const WString& name) {
    if (name.data == nullptr) return false;
    return WriteNameRow(GetConnection(), kVariousArtistRows, artist_id, 0, &name, nullptr, [&] {
        return db::records::Statement(
            "INSERT OR REPLACE INTO plist_artist_va (guid, name) VALUES (?, ?)", artist_id, name);
    });
}

bool CDb::SetComposerName(std::uint64_t composer_id, const WString& name) {
    if (name.data == nullptr) return false;
    return WriteNameRow(GetConnection(), kComposerRows, composer_id, 0, &name, nullptr, [&] {
        return db::records::Statement(
            "INSERT OR REPLACE INTO plist_composer (guid, name) VALUES (?, ?)", composer_id, name);
    });
}

bool CDb::SetGenreName(std::uint32_t genre_id, const WString& name) {
    if (name.data == nullptr) return false;
    return WriteNameRow(GetConnection(), kGenreRows, genre_id, 0, &name, nullptr, [&] {
        return db::records::Statement(
            "INSERT OR REPLACE INTO plist_genre (guid, name) VALUES (?, ?)", genre_id, name);
    });
}

bool CDb::SetAlbum(std::uint64_t album_id, const WString& name, std::uint64_t artist_id,
                   const WString& date) {
    if (name.data == nullptr) return false;
    return WriteNameRow(GetConnection(), kAlbumRows, album_id, artist_id, &name, &date, [&] {
        return db::records::Statement(
            "INSERT OR REPLACE INTO plist_album (guid, name, artist, data) VALUES (?, ?, ?, ?)",
            album_id, name, artist_id, date);
    });
}

bool CDb::LinkAlbumArtist(std::uint64_t album_id, std::uint64_t artist_id) {
    return WriteNameRow(GetConnection(), kAlbumArtistLinks, album_id, artist_id, nullptr, nullptr,
                        [&] {
                            return db::records::Statement(
                                "INSERT OR REPLACE INTO plist_album_artist (guid, artist) VALUES "
                                "(?, ?)",
                                album_id, artist_id);
                        });
}

bool CDb::LinkAlbumComposer(std::uint64_t album_id, std::uint64_t composer_id) {
    return WriteNameRow(GetConnection(), kAlbumComposerLinks, album_id, composer_id, nullptr,
                        nullptr, [&] {
                            return db::records::Statement(
                                "INSERT OR REPLACE INTO plist_album_composer (guid, composer) "
                                "VALUES (?, ?)",
                                album_id, composer_id);
                        });
}

bool CDb::UnlinkAlbumArtist(std::uint64_t album_id, std::uint64_t artist_id) {
    db::records::EndWriterStretch();
    return Run(GetConnection(), "DELETE FROM plist_album_artist WHERE guid = ? AND artist = ?",
               album_id, artist_id);
}

bool CDb::UnlinkAlbumComposer(std::uint64_t album_id, std::uint64_t composer_id) {
    db::records::EndWriterStretch();
    return Run(GetConnection(), "DELETE FROM plist_album_composer WHERE guid = ? AND composer = ?",
               album_id, composer_id);
}

bool CDb::SetTrackPerformer(std::uint64_t track_id, std::uint64_t artist_id) {
    sql::IDevice* c = GetConnection();
    NoteTrackRows(c, track_id);
    return Run(c,
               "INSERT OR REPLACE INTO plist_music_details_performer (guid, artist) VALUES (?, ?)",
               track_id, artist_id);
}

bool CDb::MarkRecentlyAdded(std::uint64_t track_id) {
    sql::IDevice* c = GetConnection();
    const std::int64_t now = db::Host().GetTimestamp();
    if (SStretch* stretch = Stretch(c, true)) {
        stretch->added.push_back({track_id, now});
        return true;
    }
    return Run(c, "INSERT OR IGNORE INTO plist_recently_added (guid, timestamp) VALUES (?, ?)",
               track_id, now);
}

bool CDb::SetTrackRating(std::uint64_t track_id, std::int32_t rating) {
    return Run(GetConnection(),
               "INSERT OR REPLACE INTO rating_music (guid, user, auto) VALUES (?, ?, ?)", track_id,
               rating, db::Host().GetTimestamp());
}

bool CDb::SetTrackDuration(std::uint64_t track_id, std::int64_t duration) {
    return Run(GetConnection(), "UPDATE plist_music_details SET duration = ? WHERE guid = ?",
               duration, track_id);
}

// ---- cue sheets ---------------------------------------------------------------------------

bool CDb::WriteCueSheet(const SCueSheet& sheet, std::uint64_t track_id, std::uint32_t scan_flags) {
    sql::IDevice* c = GetConnection();
    NoteTrackRows(c, track_id);
    Run(c, "DELETE FROM plist_music_cue WHERE guid = ?", sheet.id);

    util::STrackText text;
    text.text[util::kTagGenre] = util::WideFromFileText(sheet.genre);
    text.text[util::kTagAlbum] = util::WideFromFileText(sheet.albumTitle);
    text.text[util::kTagArtist] = util::WideFromFileText(sheet.performer);
    text.text[util::kTagDate] = util::WideFromFileText(sheet.date);
    if ((scan_flags & kScanAlbumByFolder) != 0) {
        text.text[util::kTagLocation].assign_utf8(sheet.folderPath.data(), sheet.folderPath.size());
    }
    if ((scan_flags & kScanAlbumByPerformer) != 0) {
        text.text[util::kTagCopyright] = text.text[util::kTagArtist];
    }
    util::STrackIds ids;
    util::ComputeTrackIds(&text, &ids);

    std::string data;
    std::string track_ids;
    for (const SCueSheetTrack& track : sheet.tracks) {
        AppendField(data, std::to_string(track.number));
        AppendField(data, std::to_string(track.index0));
        AppendField(data, std::to_string(track.start));
        AppendField(data, BarFreeUtf8(track.performer));
        AppendField(data, BarFreeUtf8(track.title));
        AppendField(data, CueFileField(sheet, track));
        AppendField(data, std::to_string(track.length));
        AppendField(data, BarFreeUtf8(track.extra));
        AppendField(track_ids, std::to_string(static_cast<std::int64_t>(CueTrackId(sheet, track))));
    }
    std::string gains;
    if ((sheet.flags & SCueSheet::kHasReplayGain) != 0) {
        AppendFloat(gains, sheet.albumGain);
        for (const SCueSheetTrack& track : sheet.tracks) AppendFloat(gains, track.gain);
    }

    if (ids.artist != 0) SetArtistName(ids.artist, text.text[util::kTagArtist]);
    if (ids.album != 0) {
        SetAlbum(ids.album, text.text[util::kTagAlbum], ids.artist, text.text[util::kTagDate]);
    }
    if (ids.genre != 0) SetGenreName(ids.genre, text.text[util::kTagGenre]);

    const std::uint64_t tracks = (sheet.tracks.size() & 0xFFFF) | kCueLayout;
    return Run(c,
               "INSERT INTO plist_music_cue (guid, music, artist, album, genre, date, tracks, "
               "data, track_guids, rg) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               sheet.id, track_id, ids.artist, ids.album, ids.genre, sheet.date, tracks,
               SPathBytes{data}, track_ids, gains);
}

// ---- the whole write -----------------------------------------------------------------------

bool CDb::WriteTrackDetails(SScanContext& scan, util::STrackIds& ids, std::uint64_t track_id,
                            std::uint64_t folder_id, const std::string& folder_path,
                            sfx::ITagCollection* tags, const std::string& file_name,
                            const char* format_uid, const SFormatRecord& format,
                            std::int64_t duration, std::int64_t file_time, SCueSheet* cue) {
    sql::IDevice* c = GetConnection();
    // Opened or gone on with before this track's own statements, which write
    // neither of its tables.
    SRowRun* run = RowRun(c);
    // What DeleteTrackDetails takes of a track being written again (its user
    // data stays); its details row is replaced by the insert at the end. A
    // track new to the open stretch has them deleted with the stretch's others.
    SStretch* stretch = Stretch(c, true);
    if (stretch != nullptr && stretch->seen.Insert(track_id)) {
        stretch->fresh.push_back(track_id);
    } else {
        Run(c, "DELETE FROM plist_music_cue WHERE music = ?", track_id);
        Run(c, "DELETE FROM plist_music_details_performer WHERE guid = ?", track_id);
    }

    util::STrackText text;
    std::uint16_t track_number = 0;
    const bool module = (scan.flags & kScanModuleTexts) != 0 && format_uid != nullptr &&
                        strcasecmp(format_uid, kModuleFormat) == 0;
    if (module) {
        for (std::uint32_t kind : {util::kTagGenre, util::kTagAlbum, util::kTagArtist}) {
            text.text[kind].assign_utf8(kModuleText, sizeof kModuleText - 1);
        }
        util::ComputeTrackIds(&text, &ids);
    } else {
        // The tag reader takes the sheet as a play-list record.
        CPlaylistFile sheet;
        if (cue != nullptr) {
            sheet.kind = 3;
            sheet.folder = cue->folderPath;
            sheet.genre = cue->genre;
            sheet.date = cue->date;
            sheet.performer = cue->performer;
            sheet.title = cue->albumTitle;
        }
        util::FillTrackFromTags(&text, &track_number, &ids, folder_path, file_name, tags,
                                cue != nullptr ? &sheet : nullptr, scan.flags, scan.tagOptions);
        // The reader settles the sheet's texts with the tags (the album with
        // its disc suffix): the sheet is written with the same texts.
        if (cue != nullptr) {
            cue->genre = sheet.genre;
            cue->date = sheet.date;
            cue->performer = sheet.performer;
            cue->albumTitle = sheet.title;
        }
    }

    if (ids.album_artist == ids.artist) ids.album_artist = 0;
    const std::uint64_t artist_column = ids.album_artist != 0 ? ids.album_artist : ids.artist;
    std::uint64_t album_artist = 0;
    if (ids.album_artist != 0) {
        SetArtistName(ids.album_artist, text.text[util::kTagPerformer]);
        LinkAlbumArtist(ids.album, ids.album_artist);
        std::uint64_t performer = ids.album_artist;
        if (ids.artist != 0) {
            SetVariousArtistName(ids.artist, text.text[util::kTagArtist]);
            performer = ids.artist;
        }
        SetTrackPerformer(track_id, performer);
        album_artist = ids.album_artist;
    } else if (ids.artist != 0) {
        SetArtistName(ids.artist, text.text[util::kTagArtist]);
        LinkAlbumArtist(ids.album, ids.artist);
        album_artist = ids.artist;
    }
    if (ids.composer != 0) {
        SetComposerName(ids.composer, text.text[util::kTagComposer]);
        LinkAlbumComposer(ids.album, ids.composer);
    }
    if (ids.album != 0) {
        SetAlbum(ids.album, text.text[util::kTagAlbum], album_artist, text.text[util::kTagDate]);
    }
    if (ids.genre != 0) SetGenreName(ids.genre, text.text[util::kTagGenre]);

    if (db::Host().MarksRecentlyAdded() &&
        (scan.knownTracks == nullptr || scan.knownTracks->count(track_id) == 0)) {
        MarkRecentlyAdded(track_id);
    }

    const std::string rating = util::ToUtf8(text.text[util::kTagRating]);
    if (!rating.empty()) {
        const std::int32_t r = LeadingInt32(rating);
        if (r > 9) SetTrackRating(track_id, (r + 10) / 20);
    }

    if (cue != nullptr) {
        if (cue->fileLength == 0) cue->SetFileLength(duration);
        WriteCueSheet(*cue, track_id, scan.flags);
    }

    // The five numbers with a space between each, made in place.
    char format_buffer[5 * 12];
    char* end = format_buffer;
    for (const std::int64_t value :
         std::initializer_list<std::int64_t>{format.a, format.b, format.c, format.d, format.e}) {
        if (end != format_buffer) *end++ = ' ';
        end = std::to_chars(end, format_buffer + sizeof format_buffer, value).ptr;
    }
    const std::string_view format_text(format_buffer,
                                       static_cast<std::size_t>(end - format_buffer));
    WString blank;
    if (text.text[util::kTagTitle].empty()) blank.assign_utf8(" ", 1);
    const WString& title = blank.empty() ? text.text[util::kTagTitle] : blank;
    const std::string disc = util::ToUtf8(text.text[util::kTagPartOfSet]);
    auto bind = [&](sql::Query& q) {
        db::records::BindAll(q, track_id, folder_id, SPathBytes{file_name},
                             std::string_view(format_uid != nullptr ? format_uid : ""), format_text,
                             duration, file_time, artist_column, ids.composer, ids.album, ids.genre,
                             cue != nullptr ? cue->id : std::uint64_t{0}, LeadingInt32(disc),
                             static_cast<std::int32_t>(track_number), title);
    };
    if (run != nullptr) {
        bind(run->details.NextRow());
        KeepRowRun(c);
        return true;
    }
    sql::Query q;
    q << kDetailsSql.insert;
    q.Reserve(15);
    bind(q);
    return Run(c, std::move(q));
}

}  // namespace ovix::mp
